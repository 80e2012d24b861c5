#!/usr/bin/env bash
# ovix-trader end to end against ovix-frontsim on loopback: check, order,
# query, cancel and follow, each with its exit code and JSON lines; refusals,
# a missing password, a password on the command line, values longer than the
# login holds, malformed front addresses, GBK texts and their escapes, a front
# that takes no connection, interrupts while connecting and while a FIFO log
# waits for its reader; and no password ever printed.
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

# Whether the process ends within 5 s.
ends() {
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}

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

# What does not fit the login is refused before connecting, never cut short.
expect "a user id longer than the login's" 2 -- check -f "$front" -b 0001 -u abcdefghijklmnoZ
grep -q "at most 15 bytes" "$work/err" || fail "user id: $(cat "$work/err")"
long_password="$(printf 'secret%.0s' $(seq 7))"
OVIX_PASSWORD="$long_password" expect "a password longer than the login's" 2 -- check "${session[@]}"
grep -q "the password does not fit" "$work/err" || fail "password: $(cat "$work/err")"
grep -q -- "$long_password" "$work/out" "$work/err" && fail "the long password was printed"

# A malformed front address ends the command at once, with the reason.
for bad in "tcp://127.0.0.1|no port" "udp://127.0.0.1:1|unknown channel kind" \
           "tcp://127.0.0.1:70000|out of range" "tcp://no_such host:1|neither"; do
    address="${bad%|*}" reason="${bad#*|}"
    started=$(date +%s)
    expect "front $address" 2 -- check -f "$address" -b 0001 -u demo --timeout 20
    [ $(( $(date +%s) - started )) -lt 5 ] || fail "front $address: waited"
    grep -q -- "$reason" "$work/err" || fail "front $address: $(cat "$work/err")"
done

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
# Texts go to the front as GBK and come back as UTF-8; a byte that is not GBK
# is shown as \udcXX, and --set reads back what is shown between the quotes.
expect "order with a GBK text and escapes" 0 '"UserCustom":"备注\\udcff\\\\u\\""' -- \
    order "${session[@]}" --exchange EXA --investor 90001 --instrument ab2701 --side buy --price 5000 --volume 1 \
    --set 'UserCustom=备注\udcff\\u\"'
for bad in 'a\x' 'a\' '\ud800' '€' '\udc41'; do
    expect "--set UserCustom=$bad" 2 -- \
        order "${session[@]}" --investor 90001 --instrument ab2701 --side buy --price 5000 --volume 1 --set "UserCustom=$bad"
done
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

# Interrupted while connecting: 130, as shells expect.
"$tool" check "${session[@]}" "${flow[@]}" --timeout 30 --diagnostic-log "$work/refused.log" > /dev/null 2>&1 &
checker=$!
wait_for "not connected" "$work/refused.log" || fail "interrupt: no refused attempt"
kill -INT "$checker"
ends "$checker" || { fail "interrupt while connecting: still running"; kill "$checker"; }
wait "$checker"
code=$?
[ "$code" -eq 130 ] || fail "interrupt while connecting: exit $code"
echo "accept on" >&3

# A diagnostic log that is a FIFO without a reader: the open waits, and an
# interrupt ends it. SIGINT is sent until the tool ends, once it has made
# its flow path (its handlers are in place by then).
mkfifo "$work/diagnostic.fifo"
"$tool" check "${session[@]}" --flow-path "$work/fifo-flow/" --diagnostic-log "$work/diagnostic.fifo" \
    > /dev/null 2>&1 &
checker=$!
for _ in $(seq 100); do [ -d "$work/fifo-flow" ] && break; sleep 0.1; done
for _ in $(seq 50); do kill -INT "$checker" 2>/dev/null || break; sleep 0.1; done
if ! ends "$checker"; then
    fail "interrupt while a FIFO log waits: still running"
    exec 4< "$work/diagnostic.fifo"
fi
wait "$checker"
code=$?
[ "$code" -eq 130 ] || fail "interrupt while a FIFO log waits: exit $code"

[ "$failures" -eq 0 ] && echo "all ovix-trader cases passed"
exit $(( failures > 0 ))
