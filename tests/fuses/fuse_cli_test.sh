#!/usr/bin/env bash
# drumlo-cli fuses end to end: decoding, composing with --set, UPDI, errors.
set -u
cli="$1"
fail=0
check() {  # description, command...
    local what="$1"; shift
    if ! "$@"; then echo "FAIL: $what"; fail=1; fi
}

out=$("$cli" fuses atmega328/a/p/pa --low E2); rc=$?
check "fuses exits 0" test "$rc" -eq 0
check "clock line decoded" grep -q '^  ClockSource: 0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz$' <<<"$out"
check "summary line" grep -q '^  Low Fuses: 11100010 (0xE2)           High Fuses: 11011001 (0xD9) $' <<<"$out"

json=$("$cli" fuses ATmega328/A/P/PA --low e2 --set ClockSource=1111 --set CKDIV8=on --json)
check "composed low byte" grep -q '"values":{"low":"6F","high":"D9","ext":"FF","lock":"FF"}' <<<"$json"
check "no warnings" grep -q '"warnings":\[\]' <<<"$json"

# The boot lock's list is named BootBlockB0; --set also takes the spelling
# earlier versions reported, as names ignore case.
json=$("$cli" fuses ATmega163 --set "BootBLockB0=Mode 3" --json)
check "boot lock name in JSON" grep -q '"name":"BootBlockB0"' <<<"$json"
check "earlier boot lock spelling set" grep -q '"lock":"F3"' <<<"$json"

json=$("$cli" fuses ATmega328/A/P/PA --set RSTDISBL=on --json)
check "warning reported" grep -q '"warnings":\["Are you sure you want to program the RSTDISABLE FUSE?' <<<"$json"
check "RSTDISBL programmed" grep -q '"high":"59"' <<<"$json"

json=$("$cli" fuses ATtiny3216 --fuse0 ff --fuse1 FF --json)
check "UPDI normalised" grep -q '"fuse0":"BB","fuse1":"FE","fuse2":"02"' <<<"$json"
check "UPDI lock" grep -q '"lock":"C5"' <<<"$json"

json=$("$cli" fuses ATxmega128A1U --family pdi --ext2 5A --lock F3 --json)
check "Xmega watchdog and lock" grep -q '"ext2":"5A","ext3":"00","lock":"F3"' <<<"$json"

"$cli" fuses ATmega328/A/P/PA --set NOPE=on >/dev/null 2>&1; rc=$?
check "unknown option exits 1" test "$rc" -eq 1
"$cli" fuses ATmega328/A/P/PA --set ClockSource=9999 >/dev/null 2>&1; rc=$?
check "unknown line exits 1" test "$rc" -eq 1
"$cli" fuses ATmega328/A/P/PA --family pdi >/dev/null 2>&1; rc=$?
check "family the device lacks exits 1" test "$rc" -eq 1
"$cli" fuses ATmega328/A/P/PA --low 1FF >/dev/null 2>&1; rc=$?
check "bad byte is a usage error" test "$rc" -eq 2
"$cli" fuses NoSuchChip >/dev/null 2>&1; rc=$?
check "unknown device exits 1" test "$rc" -eq 1

exit $fail
