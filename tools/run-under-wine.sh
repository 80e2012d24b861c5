#!/usr/bin/env bash
# Runs the Win32 build under wine: `test` runs the whole suite with ctest and
# then the sample application against the Linux front simulator; `bench` runs
# every benchmark. WINEPREFIX names the prefix, made on first use; the wine
# server started for it is ended at the close.
# Usage: tools/run-under-wine.sh WIN32_DIR LINUX_DIR JOBS test|bench
set -euo pipefail
win32=$1 linux=$2 jobs=$3 what=$4
: "${WINEPREFIX:?WINEPREFIX names the wine prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$WINEPREFIX"

# One wine server for the whole run, so that each program starts quickly.
wineserver -p >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true  # makes the prefix on first use

case "$what" in
test)
    ctest --test-dir "$win32" --output-on-failure -j "$jobs"
    log="$win32/frontsim.log"
    "$linux/tools/frontsim/frontsim" 0 >"$log" 2>&1 &
    front=$!
    port=""
    for _ in $(seq 1 50); do
        port=$(sed -n 's/^frontsim listening on tcp:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
        [ -n "$port" ] && break
        sleep 0.1
    done
    status=1
    if [ -n "$port" ]; then
        (cd "$win32" && wine bin/traderdemo.exe "tcp://127.0.0.1:$port") && status=0
    else
        echo "the front simulator did not start:" >&2
    fi
    kill "$front" 2>/dev/null || true
    wait "$front" 2>/dev/null || true
    echo "--- what the front received:"
    cat "$log"
    exit $status
    ;;
bench)
    for b in "$win32"/bin/*_bench.exe; do
        echo "== $b"
        wine "$b"
    done
    ;;
*)
    echo "usage: $0 WIN32_DIR LINUX_DIR JOBS test|bench" >&2
    exit 2
    ;;
esac
