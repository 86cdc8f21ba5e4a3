#!/usr/bin/env bash
# drumlo-cli profile save and show end to end: overrides, round trip, refusals.
set -u
cli="$1"
fail=0
check() {  # description, command...
    local what="$1"; shift
    if ! "$@"; then echo "FAIL: $what"; fail=1; fi
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

"$cli" profile save a.prj --type 3 --family updi --device ATtiny3216 --fuse fuse5=c9,lock=C5 \
    --flash fw.hex --speed 1 --vcc 170 --limit 50 --repeat 7 --match-device-id \
    --no-program-fuses --erase-whole-slot --description "Blink v2" >/dev/null
check "save exits 0" test $? -eq 0
json=$("$cli" profile show a.prj --json)
check "family and device" grep -q '"ProgrammerType":3,"family":"updi","device":"ATtiny3216"' <<<"$json"
check "flash path made absolute" grep -q "\"flash\":\"$dir/fw.hex\"" <<<"$json"
check "UPDI fuses" grep -q '"fuse5":"C9".*"lock":"C5"' <<<"$json"
check "options" grep -q '"speedIndex":1,"vcc":170,"limit":50,"repeat":7,"matchDeviceId":true,"skipFF":false,"programFuses":false' <<<"$json"
check "erase whole slot" grep -q '"eraseWholeSlot":true' <<<"$json"
check "file keeps its keys" grep -q '^Description=Blink v2' a.prj

# A second save changes only what is given.
"$cli" profile save a.prj --repeat 3 --no-erase-whole-slot >/dev/null
json=$("$cli" profile show a.prj --json)
check "override applied" grep -q '"repeat":3' <<<"$json"
check "rest kept" grep -q '"device":"ATtiny3216".*"limit":50' <<<"$json"
check "switch off" grep -q '"eraseWholeSlot":false' <<<"$json"

"$cli" profile save a.prj --family isp --device ATmega328PB --fuse low=E2,ext=00 >/dev/null
out=$("$cli" profile show a.prj)
check "classic fuses shown" grep -q 'Low Fuse :  0xE2' <<<"$out"
check "unimplemented bits read as 1" grep -q 'Ext Fuse :  0xF4' <<<"$out"

"$cli" profile save b.prj --type 4 --family jtag 2>/dev/null
check "family the programmer lacks" test $? -eq 1
"$cli" profile save b.prj --fuse low=zz 2>/dev/null
check "bad fuse value" test $? -eq 1
"$cli" profile save b.prj --family updi --device ATmega328PB 2>/dev/null
check "device not in the family" test $? -eq 1
"$cli" profile save b.prj --family spi 2>/dev/null
check "unknown family is a usage error" test $? -eq 2
"$cli" profile show missing.prj 2>/dev/null
check "missing profile" test $? -eq 1

exit $fail
