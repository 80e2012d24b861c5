#!/usr/bin/env bash
# Installs the library from a build folder into a fresh prefix, then builds
# the consumer project of this folder against it (CMake package, shared and
# static; pkg-config, shared and static), and as a subproject of the sources,
# and runs every build against ovix-frontsim on loopback. Also builds the
# Debian package and checks its contents.
#
#   tests/install/check.sh [build-folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
work="$(mktemp -d)"
sim=""
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install check: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.out"

# The tree: public headers only, the versioned shared library with its
# SONAME, the static archive, the CMake package and the pkg-config files.
(cd "$repo/include" && ls *.h) | sort > "$work/public.txt"
(cd "$prefix/include" && ls) | sort > "$work/installed.txt"
diff -u "$work/public.txt" "$work/installed.txt" || fail "include/ is not the public headers"
for f in lib/libOVIXtraderapi.a lib/cmake/OvixTraderApi/OvixTraderApiConfig.cmake \
         lib/pkgconfig/ovixtraderapi.pc lib/pkgconfig/ovixtraderapi-static.pc; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
version="$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/ovixtraderapi.pc")"
[ -f "$prefix/lib/libOVIXtraderapi.so.$version" ] || fail "no libOVIXtraderapi.so.$version"
soname="$(objdump -p "$prefix/lib/libOVIXtraderapi.so" | awk '$1 == "SONAME" {print $2}')"
[ "$soname" = "libOVIXtraderapi.so.${version%%.*}" ] || fail "SONAME is '$soname'"

# The simulator on a port the system picks.
mkfifo "$work/sim.in"
"$build/tools/frontsim/ovix-frontsim" --config "$repo/tools/frontsim/frontsim.toml" \
    --listen 127.0.0.1:0 --state :memory: --log "$work/sim.log" \
    < "$work/sim.in" > "$work/sim.out" 2>&1 &
sim=$!
exec 3> "$work/sim.in"
for _ in $(seq 100); do grep -q listening "$work/sim.out" && break; sleep 0.1; done
front="$(sed -n 's/.*listening on \(tcp:[^,]*\),.*/\1/p' "$work/sim.out")"
[ -n "$front" ] || { cat "$work/sim.out"; fail "the simulator did not start"; }

export OVIX_PASSWORD=sample-demo-password
run() {
    # From a folder of its own, so that nothing depends on the current one.
    mkdir -p "$work/run" && (cd "$work/run" && "$@" "$front" 0001 demo) > "$work/run.out" ||
        { cat "$work/run.out"; fail "$* did not log in"; }
    grep -q "login accepted, trading day 20270104" "$work/run.out" || fail "$*: $(cat "$work/run.out")"
    echo "ok: $*"
}

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" > "$work/cmake.out"
cmake --build "$work/cmake" -j "$(nproc)" > "$work/cmake-build.out"
run "$work/cmake/consumer"
run "$work/cmake/consumer_static"
ldd "$work/cmake/consumer_static" | grep -q OVIXtraderapi && fail "consumer_static loads the shared library"

# The operator's tool, installed beside the library, finds it.
"$prefix/bin/ovix-trader" check -f "$front" -b 0001 -u demo --flow-path "$work/run/" \
    > "$work/tool.out" 2> /dev/null || fail "the installed ovix-trader did not check the front"
grep -q '"check":"ok"' "$work/tool.out" || fail "ovix-trader check: $(cat "$work/tool.out")"
echo "ok: $prefix/bin/ovix-trader"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++17 "$here/consumer.cpp" -o "$work/pc-shared" $(pkg-config --cflags --libs ovixtraderapi) \
    -Wl,-rpath,"$prefix/lib"
run "$work/pc-shared"
# shellcheck disable=SC2046
g++ -std=c++17 "$here/consumer.cpp" -o "$work/pc-static" $(pkg-config --cflags --libs ovixtraderapi-static)
run "$work/pc-static"

# As a subproject: only the library is built there.
cmake -S "$here" -B "$work/sub" -DOVIX_SOURCE_DIR="$repo" > "$work/sub.out"
cmake --build "$work/sub" -j "$(nproc)" > "$work/sub-build.out"
[ ! -e "$work/sub/ovixtraderapi/tests" ] || fail "the subproject built the tests"
run "$work/sub/consumer"

# The Debian package holds the same tree under /usr.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" > cpack.out 2>&1) || { cat "$work/cpack.out"; fail "cpack"; }
deb="$(ls "$work"/*.deb)"
dpkg-deb -c "$deb" > "$work/deb.txt"
for f in usr/include/OvixFtdcTraderApi.h "usr/lib/libOVIXtraderapi.so.$version" usr/lib/libOVIXtraderapi.a \
         usr/lib/cmake/OvixTraderApi/OvixTraderApiConfig.cmake usr/lib/pkgconfig/ovixtraderapi.pc; do
    grep -q " \./$f" "$work/deb.txt" || fail "$f is not in $(basename "$deb")"
done
echo "ok: $(basename "$deb")"
