#!/usr/bin/env bash
# Prepares what the Win32 build takes from Debian's source packages, cached
# outside the build folder so that later runs skip it:
#   - OpenSSL of the same version as the installed libssl-dev, cross-built
#     with mingw-w64 as a minimal static library;
#   - Google Benchmark's source of the version Debian ships, built by the
#     Win32 build itself (GoogleTest's come from the googletest package).
# Both use the package's upstream tarball: Debian's patches only change
# paths, manual pages and configuration files, none of which these builds
# use, and the archive does not always serve the patch part of a security
# update. Prints two lines: OVIX_OPENSSL_ROOT=... and OVIX_BENCHMARK_SOURCE=...
# The cache is ${OVIX_WIN32_CACHE:-$HOME/.cache/ovix-win32}; removing it
# forces a rebuild.
set -euo pipefail

home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${OVIX_WIN32_CACHE:-$home/.cache/ovix-win32}
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9

# Unpacks the upstream tarball of source package $1 at version $2 (empty:
# the newest) into folder $3 inside the current folder.
fetch_source() {
    local package=$1 version=$2 folder=$3 upstream tarball
    echo "fetching the $package ${version:-newest} source package" >&2
    # The download fails as a whole when a part is missing; the tarball is enough.
    apt-get source -q --download-only --only-source "$package${version:+=$version}" >&2 || true
    if [ -z "$version" ]; then
        tarball=$(ls "$package"_*.orig.tar.* 2>/dev/null | head -n 1)
    else
        upstream=${version%-*}
        upstream=${upstream#*:}
        tarball=$(ls "$package"_"$upstream".orig.tar.* 2>/dev/null | head -n 1)
    fi
    if [ -z "$tarball" ]; then
        echo "the $package source package could not be fetched" >&2
        exit 1
    fi
    mkdir "$folder"
    tar xf "$tarball" -C "$folder" --strip-components=1
}

work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(dpkg-query -W -f='${Version}' libssl-dev)
# Everything that shapes the result is in the name of its folder.
options=(mingw --cross-compile-prefix=i686-w64-mingw32- no-shared no-module no-dso no-engine
         no-tests no-ui-console no-comp no-ssl3 no-srp no-ct no-cms no-ts no-ocsp
         no-idea no-seed no-camellia no-aria no-sm2 no-sm3 no-sm4 no-whirlpool no-mdc2
         no-rc2 no-rc4 no-rc5 no-bf no-cast no-md4 no-scrypt)
key=$(printf '%s ' "$version" "${options[@]}" | sha1sum | cut -c1-12)
openssl="$cache/openssl-${version//[^A-Za-z0-9.]/_}-$key"
if [ ! -e "$openssl/lib/libssl.a" ]; then
    (
        cd "$work"
        fetch_source openssl "$version" openssl
        cd openssl
        echo "configuring: ${options[*]}" >&2
        ./Configure "${options[@]}" --prefix="$work/install" --libdir=lib >&2
        make -j "$(nproc)" build_libs >&2
        make install_dev >&2
    )
    rm -rf "$openssl"
    mv "$work/install" "$openssl"
fi

benchmark=$(ls -d "$cache"/benchmark-* 2>/dev/null | head -n 1 || true)
if [ -z "$benchmark" ]; then
    (cd "$work" && fetch_source benchmark "" benchmark)
    benchmark="$cache/benchmark-$(sed -n 's/^project *(benchmark VERSION \([0-9.]*\).*/\1/p' \
        "$work/benchmark/CMakeLists.txt")"
    mv "$work/benchmark" "$benchmark"
fi

echo "OVIX_OPENSSL_ROOT=$openssl"
echo "OVIX_BENCHMARK_SOURCE=$benchmark"
