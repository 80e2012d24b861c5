#!/usr/bin/env bash
# Cross-builds a minimal static OpenSSL for 32-bit Windows (mingw-w64) from
# Debian's source package of the same version as the installed libssl-dev, and
# caches it outside the build folder so that later runs skip it. It builds the
# package's upstream tarball: Debian's patches only change paths, manual pages
# and the system-wide configuration file, none of which this build uses, and
# the archive does not always serve the patch part of a security update.
# Usage: tools/build-win32-openssl.sh
# Prints the install prefix (with include/ and lib/) on its last line. The
# cache is ${OVIX_WIN32_CACHE:-$HOME/.cache/ovix-win32}; removing it forces a
# rebuild.
set -euo pipefail

version=$(dpkg-query -W -f='${Version}' libssl-dev)
cache=${OVIX_WIN32_CACHE:-$HOME/.cache/ovix-win32}
# Everything that shapes the result is in the name of its folder.
options=(mingw --cross-compile-prefix=i686-w64-mingw32- no-shared no-module no-dso no-engine
         no-tests no-ui-console no-comp no-ssl3 no-srp no-ct no-cms no-ts no-ocsp
         no-idea no-seed no-camellia no-aria no-sm2 no-sm3 no-sm4 no-whirlpool no-mdc2
         no-rc2 no-rc4 no-rc5 no-bf no-cast no-md4 no-scrypt)
key=$(printf '%s ' "$version" "${options[@]}" | sha1sum | cut -c1-12)
prefix="$cache/openssl-${version//[^A-Za-z0-9.]/_}-$key"

mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
if [ -e "$prefix/lib/libssl.a" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "fetching the openssl $version source package" >&2
upstream=${version%-*}
upstream=${upstream#*:}
# The download fails as a whole when a part is missing; the tarball is enough.
apt-get source -q --download-only --only-source "openssl=$version" >&2 || true
tarball=$(ls openssl_"$upstream".orig.tar.* 2>/dev/null | head -n 1)
if [ -z "$tarball" ]; then
    echo "the openssl $version source package could not be fetched" >&2
    exit 1
fi
tar xf "$tarball"
cd "openssl-$upstream"
echo "configuring: ${options[*]}" >&2
./Configure "${options[@]}" --prefix="$work/install" --libdir=lib >&2
make -j "$(nproc)" build_libs >&2
make install_dev >&2
rm -rf "$prefix"
mv "$work/install" "$prefix"
echo "$prefix"
