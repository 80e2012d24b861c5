#!/usr/bin/env bash
# Runs the Win32 build under wine: `test` runs the whole suite with ctest and
# then the sample application against the Linux exchange simulator; `bench` runs
# every benchmark. WINEPREFIX names the prefix, made on first use; the wine
# server started for it is ended at the close.
# Usage: tools/run-under-wine.sh WIN32_DIR LINUX_DIR JOBS test|bench
set -euo pipefail
win32=$1 linux=$2 jobs=$3 what=$4
: "${WINEPREFIX:?WINEPREFIX names the wine prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$WINEPREFIX"

# One wine server for the whole run, so that each program starts quickly.
wineserver -p >/dev/null 2>&1 || true  # fails when one runs already
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true  # makes the prefix on first use

# Tests that cannot pass under wine, each with its reason:
# - the name-server test that fires the connect timer in a busy loop counts
#   the asks, and under wine a pass lasts long enough for a second ask (or
#   none within its 10 s).
not_under_wine='^(NameServerFactoryTest\.NameServerAddedWhilePassesRunIsAsked)$'

case "$what" in
test)
    # A test that fails is run once more: now and then (about one test
    # process in two thousand here) wine itself ends a program that has
    # passed with a segmentation fault while the process exits. A test that
    # fails twice fails the run, and the first failure stays in the output.
    ctest --test-dir "$win32" --output-on-failure -j "$jobs" -E "$not_under_wine" \
        --repeat until-pass:2
    # The sample application, two clients at once, against the Linux
    # exchange simulator on a port the system picks.
    out="$win32/frontsim.out"
    rm -f "$win32/frontsim-demo.db" "$win32/frontsim.log"
    "$linux/tools/frontsim/ovix-frontsim" --config tools/frontsim/frontsim.toml \
        --listen 127.0.0.1:0 --admin off --state "$win32/frontsim-demo.db" \
        --log "$win32/frontsim.log" </dev/null >"$out" 2>&1 &
    sim=$!
    port=""
    for _ in $(seq 1 50); do
        port=$(sed -n 's/^ovix-frontsim listening on tcp:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
        [ -n "$port" ] && break
        sleep 0.1
    done
    status=1
    if [ -n "$port" ]; then
        front="tcp://127.0.0.1:$port"
        (cd "$win32" && wine bin/traderdemo.exe "$front" 0001 demo sample-demo-password 90001 \
            >traderdemo-demo.out 2>&1) &
        first=$!
        (cd "$win32" && wine bin/traderdemo.exe "$front" 0001 demo2 sample-demo2-password 90002 \
            >traderdemo-demo2.out 2>&1) && second=0 || second=$?
        wait "$first" && first=0 || first=$?
        echo "--- client demo:"
        cat "$win32/traderdemo-demo.out"
        echo "--- client demo2:"
        cat "$win32/traderdemo-demo2.out"
        [ "$first" -eq 0 ] && [ "$second" -eq 0 ] && status=0
    else
        echo "the exchange simulator did not start:" >&2
        cat "$out" >&2
    fi
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    echo "--- what the simulator logged ($win32/frontsim.log):"
    cat "$win32/frontsim.log" 2>/dev/null || true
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
