#!/bin/bash
# drumlo-cli update-firmware against the virtual programmer: an old firmware
# is replaced and the programmer then identifies as up to date; refusals
# leave the old firmware in place.
set -u
cli="$1"
make="$2"
fail=0
check() { # description, expected, actual
    if [[ "$2" != "$3" ]]; then echo "FAIL: $1: expected [$2] got [$3]"; fail=1; fi
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for case in "single-v1 C1" "8way-v3 B7" "keyfob-v3 20" "portable 82"; do
    set -- $case
    kind=$1 version=$2
    state="$dir/$kind.state"
    "$make" "$dir/$kind.upd" "$version"
    "$cli" --programmer "virtual:$kind,fw=0x10:$state" identify >/dev/null 2>&1; rc=$?
    check "$kind needs update" 3 "$rc"
    out=$("$cli" --programmer "virtual:$kind:$state" update-firmware --file "$dir/$kind.upd" --yes 2>"$dir/err")
    rc=$?
    check "$kind update exit" 0 "$rc"
    [[ "$out" == *"Firmware updated to 0x$version"* ]] || { echo "FAIL: $kind: $out $(cat "$dir/err")"; fail=1; }
    "$cli" --programmer "virtual:$kind:$state" identify >/dev/null 2>&1; rc=$?
    check "$kind up to date" 0 "$rc"
    out=$("$cli" --programmer "virtual:$kind:$state" update-firmware)
    check "$kind nothing to do" "Firmware is up to date (0x$version)" "$out"
done

# A file of another version is refused and the old firmware keeps running.
state="$dir/old.state"
"$make" "$dir/wrong.upd" 11
"$cli" --programmer "virtual:single-v2,fw=0x10:$state" identify >/dev/null 2>&1
err=$("$cli" --programmer "virtual:single-v2:$state" update-firmware --file "$dir/wrong.upd" --yes 2>&1 >/dev/null); rc=$?
check "wrong version exit" 1 "$rc"
[[ "$err" == *"Update File version number mismatch"* ]] || { echo "FAIL: mismatch text: $err"; fail=1; }
"$cli" --programmer "virtual:single-v2:$state" identify >/dev/null 2>&1; rc=$?
check "old firmware still runs" 3 "$rc"

# Without --yes and without a terminal the offer is declined.
err=$("$cli" --programmer "virtual:single-v2:$state" update-firmware --file "$dir/single-v1.upd" 2>&1 </dev/null); rc=$?
check "declined exit" 1 "$rc"
[[ "$err" == *"Click Cancel to Exit or OK to do Update"* ]] || { echo "FAIL: offer text: $err"; fail=1; }
exit $fail
