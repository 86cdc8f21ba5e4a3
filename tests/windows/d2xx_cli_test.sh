#!/bin/bash
# drumlo-cli.exe on the D2XX backend, against the model ftd2xx.dll beside it
# (its programmers come from DRUMLO_FTD2XX_MODEL): units listed by their
# location, one chosen by it, programs read through the driver, a cable
# pulled during an erase, and no driver at all. Commands on the USB backend
# wait in real time, so this keeps to a few.
set -u
cli="$1"
prepare="$2"
fail=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
check() { # description, expected, actual
    if [[ "$2" != "$3" ]]; then echo "FAIL: $1: expected [$2] got [$3]"; fail=1; fi
}
contains() { # description, needle, haystack
    if [[ "$3" != *"$2"* ]]; then echo "FAIL: $1: [$2] not in [$3]"; fail=1; fi
}
slots() { grep -o '"slot":' <<<"$1" | wc -l; }

"$prepare" 8way-v2 "$dir/eight.state" 3 || { echo "FAIL: prepare"; exit 1; }
export DRUMLO_FTD2XX_MODEL="8way-v2:$dir/eight.state;keyfob:$dir/fob.state"

out=$("$cli" programmers --json); rc=$?
check "programmers exit" 0 "$rc"
contains "first unit" '{"address":"111","programmer":"usb:111","interface":"Dual RS232 A / ZOQA","answered":true,"ProgrammerType":3' "$out"
contains "second unit" '{"address":"121","programmer":"usb:121","interface":"Dual RS232 A / ZOQA","answered":true,"ProgrammerType":4' "$out"

out=$("$cli" --programmer usb:121 identify --json); rc=$?
check "identify by location exit" 0 "$rc"
contains "keyfob at 121" '"ProgrammerType":4,' "$out"

out=$("$cli" --programmer usb list --json); rc=$?
check "list exit" 0 "$rc"
check "programs read through the driver" 3 "$(slots "$out")"
contains "first program" '"description":"Program 1"' "$out"

# A cable pulled during the erase (at the 274th transfer, after the
# programmer was checked and before its storage was cleared; with three
# programs stored that is transfers 270 to 278): a failure, never a
# success, and the programs are all still there.
export DRUMLO_FTD2XX_MODEL="8way-v2,unplug-at=274:$dir/eight.state"
out=$("$cli" --programmer usb erase --yes 2>"$dir/err"); rc=$?
check "pulled erase exit" 1 "$rc"
[[ "$out" != *"successfully"* ]] || { echo "FAIL: success after a pulled cable: $out"; fail=1; }
contains "pulled erase message" "Erase Failed" "$(cat "$dir/err")"
export DRUMLO_FTD2XX_MODEL="8way-v2:$dir/eight.state"
out=$("$cli" --programmer usb list --json); rc=$?
check "list after the pull" 0 "$rc"
check "programs kept after the pull" 3 "$(slots "$out")"

export DRUMLO_FTD2XX_MODEL="8way-v2,unplugged"
err=$("$cli" --programmer usb identify 2>&1 >/dev/null </dev/null); rc=$?
check "unplugged exit" 1 "$rc"
contains "unplugged message" "No USB devices found!" "$err"

# Without the driver: the same program in a folder of its own.
exe=$(sed -n 's/^exec bash [^ ]* \([^ ]*\.exe\) .*/\1/p' "$cli")
mkdir "$dir/alone"
cp "$exe" "$(dirname "$exe")/progsetting.ini" "$dir/alone/"
err=$(bash "$(dirname "$0")/wine_run.sh" "$dir/alone/drumlo-cli.exe" --programmer usb identify 2>&1 >/dev/null); rc=$?
check "no driver exit" 1 "$rc"
contains "no driver message" "The FTDI D2XX driver is not installed" "$err"
contains "where the driver comes from" "D2XX drivers page" "$err"
exit $fail
