#!/usr/bin/env bash
# drumlo-cli devices / device end to end: exit codes, counts and one full row.
set -u
cli="$1"
fail=0
check() {  # description, command...
    local what="$1"; shift
    if ! "$@"; then echo "FAIL: $what"; fail=1; fi
}

all=$("$cli" devices) ; rc=$?
check "devices exits 0" test "$rc" -eq 0
check "devices lists 247 names" test "$(printf '%s\n' "$all" | wc -l)" -eq 247
check "table order starts with ATtiny12" test "$(printf '%s\n' "$all" | head -n1)" = ATtiny12
check "ATtiny28 is listed without a family" grep -qx ATtiny28 <<<"$all"

for fam in isp:98 jtag:56 pdi:47 tpi:8 updi:45 updi-avr:92; do
    n=$("$cli" devices --family "${fam%%:*}" | wc -l)
    check "family ${fam%%:*} has ${fam##*:} devices" test "$n" -eq "${fam##*:}"
done
check "ATtiny28 is in no family" bash -c "! '$cli' devices --family isp | grep -qx ATtiny28"

json=$("$cli" devices --json)
check "devices --json counts 247" grep -q '"family":null,"count":247,' <<<"$json"
check "devices --json entry" grep -q '{"name":"ATmega2560","interfaces":\["ka_jtag","ka_isp","ka_eisp","ka_ISPU"\],"signatures":\["1E9801"\],"flashSize":262144,"bootSize":0,"eepromSize":4096,"pageSize":256,"eePageSize":8}' <<<"$json"

row=$("$cli" device atmega328/a/p/pa --json)
check "device lookup ignores case" grep -q '^{"name":"ATmega328/A/P/PA","programmerId":0,' <<<"$row"
check "device JSON carries the fuse templates" grep -q '"extFuses":{"fuseSetupWrite":"111111hg","fuseSetupRead":"xxxxx1hg","fuseCommandWrite":"ACA4XX??","fuseCommandRead":"5008XX??","fuseDefaultWrite":"11111111"}' <<<"$row"
check "device JSON keeps CR LF in text lists" grep -qF '"bodLevelLines":"111 : BOD disabled\r\n110 : 1.8v\r\n101 : 2.7v\r\n100 : 4.3v\r\n"' <<<"$row"

err=$("$cli" device ATmega329x 2>&1 >/dev/null); rc=$?
check "unknown device exits 1" test "$rc" -eq 1
check "unknown device names the closest" grep -q 'Unknown device "ATmega329x"; closest: .*ATmega329' <<<"$err"

"$cli" devices --family avr >/dev/null 2>&1; rc=$?
check "bad family is a usage error" test "$rc" -eq 2

exit $fail
