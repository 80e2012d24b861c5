#!/usr/bin/env bash
# ovix-trader end to end against ovix-frontsim on loopback: check, order,
# query, cancel and follow, each with its exit code and JSON lines; refusals,
# a missing password, a password on the command line, a front that takes no
# connection; and no password ever printed.
#
#   ovixtrader_test.sh <ovix-trader> <ovix-frontsim> <frontsim.toml>
set -uo pipefail
tool="$1"
simulator="$2"
config="$3"
work="$(mktemp -d)"
sim=""
follower=""
cleanup() {
    for pid in $follower $sim; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Waits up to 10 s for the pattern in the file.
wait_for() {
    for _ in $(seq 100); do grep -q -- "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}

mkfifo "$work/sim.in"
"$simulator" --config "$config" --listen 127.0.0.1:0 --state :memory: --log "$work/sim.log" \
    < "$work/sim.in" > "$work/sim.out" 2>&1 &
sim=$!
exec 3> "$work/sim.in"
wait_for listening "$work/sim.out" || { cat "$work/sim.out"; exit 1; }
front="$(sed -n 's/.*listening on \(tcp:[^,]*\),.*/\1/p' "$work/sim.out")"

password=sample-demo-password
printf '%s\n' "$password" > "$work/password"
printf 'not-the-password\n' > "$work/wrong"
session=(-f "$front" -b 0001 -u demo)
flow=(--flow-path "$work/flow/")

# Runs the tool with the case's arguments; expects the exit code and that
# every pattern is on standard output. Its output stays in $work/out.
expect() {
    local name="$1" code="$2"
    shift 2
    local patterns=()
    while [ "$1" != "--" ]; do patterns+=("$1"); shift; done
    shift
    "$tool" "$@" "${flow[@]}" > "$work/out" 2> "$work/err"
    local got=$?
    [ "$got" -eq "$code" ] || fail "$name: exit $got, expected $code; $(cat "$work/err")"
    for pattern in "${patterns[@]}"; do
        grep -q -- "$pattern" "$work/out" || fail "$name: no line with $pattern"
    done
    grep -v -q '^{' "$work/out" && fail "$name: a line that is not JSON: $(grep -v '^{' "$work/out" | head -1)"
    grep -q -- "$password" "$work/out" "$work/err" && fail "$name: the password was printed"
}

export OVIX_PASSWORD="$password"
expect "check" 0 '"check":"ok"' '"trading_day":"20270104"' '"private_flow_size":0' \
    '"login_round_trip_ms":' -- check "${session[@]}"
expect "check, diagnostic log" 0 '"check":"ok"' -- check "${session[@]}" --diagnostic-log "$work/diagnostic.log"
grep -q ",$front,connected\$" "$work/diagnostic.log" || fail "diagnostic log: $(cat "$work/diagnostic.log")"
expect "check, password from a file" 0 '"check":"ok"' -- check "${session[@]}" --password-file "$work/password"
expect "check, wrong password" 1 '"callback":"OnRspUserLogin","info":{"ErrorID":2' -- \
    check "${session[@]}" --password-file "$work/wrong"
OVIX_PASSWORD= OTHER_PASSWORD_VARIABLE="$password" expect "check, password in another variable" 0 '"check":"ok"' -- \
    check "${session[@]}" --password-env OTHER_PASSWORD_VARIABLE
unset OVIX_PASSWORD
expect "check, no password" 2 -- check "${session[@]}"
expect "a password on the command line is not an option" 2 -- check "${session[@]}" --password "$password"
export OVIX_PASSWORD="$password"
"$tool" --help | grep -q 'Exit codes' || fail "--help names no exit codes"
for command in check order cancel query follow; do
    "$tool" "$command" --help | grep -q -- '--password-file' || fail "$command --help"
done

expect "order" 0 '"callback":"OnRspOrderInsert","info":{"ErrorID":0' \
    '"callback":"OnRtnOrder".*"OrderStatus":"3"' -- \
    order "${session[@]}" --exchange EXA --investor 90001 --instrument ab2701 --side buy --price 5000 --volume 2
order="$(sed -n 's/.*"callback":"OnRspOrderInsert".*"OrderSysID":"\([^"]*\)".*/\1/p' "$work/out")"
expect "order outside the price limits" 1 '"callback":"OnRspOrderInsert","info":{"ErrorID":[1-9]' -- \
    order "${session[@]}" --exchange EXA --investor 90001 --instrument ab2701 --side buy --price 9000 --volume 1
expect "order with an unknown member" 2 -- \
    order "${session[@]}" --investor 90001 --instrument ab2701 --side buy --price 5000 --volume 1 --set Colour=red
expect "query of the orders" 0 '"callback":"OnRspQryOrder".*"last":true' -- \
    query order "${session[@]}" --investor 90001
expect "query of the instruments" 0 '"callback":"OnRspQryInstrument".*"InstrumentID":"ab2703"' -- \
    query instrument "${session[@]}" --set ExchangeID=EXA
expect "cancel" 0 '"callback":"OnRspOrderAction","info":{"ErrorID":0' -- \
    cancel "${session[@]}" --exchange EXA --investor 90001 --order "$order"
expect "cancel of the cancelled order" 1 '"callback":"OnRspOrderAction","info":{"ErrorID":[1-9]' -- \
    cancel "${session[@]}" --exchange EXA --investor 90001 --order "$order"

# follow prints the private topic from its start until interrupted.
"$tool" follow "${session[@]}" --flow-path "$work/follow/" --topic private --resume 0 > "$work/follow.out" 2>&1 &
follower=$!
wait_for '"OrderStatus":"5"' "$work/follow.out" || fail "follow: the cancelled order did not come"
kill -INT "$follower"
wait "$follower"
code=$?
follower=""
[ "$code" -eq 0 ] || fail "follow: exit $code after the interrupt"
grep -q '"callback":"OnPackageStart","sequence":1,"topic":2' "$work/follow.out" || fail "follow: not from the start"

# A front that takes no connection: no answer within the time-out.
echo "accept off" >&3
wait_for '"ok": true' "$work/sim.out" || fail "the simulator did not take 'accept off'"
expect "check, front refusing connections" 3 -- check "${session[@]}" --timeout 2
echo "accept on" >&3

[ "$failures" -eq 0 ] && echo "all ovix-trader cases passed"
exit $(( failures > 0 ))
