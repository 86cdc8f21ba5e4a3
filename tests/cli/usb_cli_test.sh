#!/bin/bash
# drumlo-cli on the real USB path: Debian's libftdi on the USB model, with
# the units DRUMLO_USB_MODEL plugs in. Listing by address, one unit by its
# address, each refusal's message, the product-ID upgrade, and doctor.
set -u
cli="$1"
fail=0
check() { # description, expected, actual
    if [[ "$2" != "$3" ]]; then echo "FAIL: $1: expected [$2] got [$3]"; fail=1; fi
}
has() { # description, needle, haystack
    [[ "$3" == *"$2"* ]] || { echo "FAIL: $1: no [$2] in [$3]"; fail=1; }
}

# Two programmers and an FT232R: the FT232R is no programmer interface.
export DRUMLO_USB_MODEL="5-1=single-v2;5-2=8way-v2,chip=H;5-3=ft232r"
out=$("$cli" programmers --json); rc=$?
check "programmers exit" 0 "$rc"
[[ "$out" == '[{"address":"5-1","programmer":"usb:5-1","interface":"Dual RS232 A / ZOQA","answered":true,"ProgrammerType":1,'*'{"address":"5-2",'*'"ProgrammerType":3,'*']' ]] ||
    { echo "FAIL: programmers json: $out"; fail=1; }
[[ "$out" != *'5-3'* ]] || { echo "FAIL: the FT232R is listed: $out"; fail=1; }
out=$("$cli" --programmer usb:5-2 identify --json); rc=$?
check "identify at an address" 0 "$rc"
has "identify at an address" '"ProgrammerType":3' "$out"
# Without an address the first interface found is used.
out=$("$cli" identify --json)
has "identify the first" '"ProgrammerType":1' "$out"

# Each way the interface refuses has its own message and exit code 1.
while IFS='|' read -r target message; do
    err=$(DRUMLO_USB_MODEL="1-1=$target" "$cli" identify 2>&1 >/dev/null </dev/null); rc=$?
    check "$target exit" 1 "$rc"
    has "$target message" "$message" "$err"
done <<'CASES'
single-v2,no-access|no permission to open the USB interface; install packaging/60-drumlo.rules
single-v2,busy|the USB interface is held by another program; close that program and try again
single-v2,silent|the USB interface does not answer MPSSE commands; unplug it and plug it in again
single-v2,no-serial|USB Dongle not Detected
CASES

# The product-ID upgrade through the real path: asked once, then kept.
state=$(mktemp -d)/single.state
DRUMLO_USB_MODEL="1-1=single-v2,pid=6001:$state" "$cli" identify >/dev/null 2>&1 </dev/null
err=$(DRUMLO_USB_MODEL="1-1=single-v2:$state" "$cli" identify 2>&1 >/dev/null </dev/null)
check "upgraded product ID kept" "" "$err"
rm -rf "$(dirname "$state")"

# doctor: every step OK on a healthy unit, the failing step named otherwise.
out=$(DRUMLO_USB_MODEL="1-1=8way-v2" "$cli" doctor); rc=$?
check "doctor exit" 0 "$rc"
has "doctor text" "7. Programmer" "$out"
has "doctor text" "Everything answers as it should." "$out"
out=$(DRUMLO_USB_MODEL="1-1=8way-v2,silent" "$cli" doctor --json); rc=$?
check "doctor silent exit" 1 "$rc"
has "doctor silent json" '{"name":"MPSSE engine","result":"failed"' "$out"
"$cli" --programmer virtual:8way-v2 doctor >/dev/null 2>&1; rc=$?
check "doctor on a virtual programmer" 1 "$rc"
exit $fail
