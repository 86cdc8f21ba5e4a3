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

# A file cut in half, or with one hex digit changed, is refused by name
# before the chip is erased, and the old firmware keeps running.
good="$dir/single-v1.upd"
size=$(stat -c %s "$good")
head -c $((size / 2)) "$good" > "$dir/half.upd"
cp "$good" "$dir/flipped.upd"
at=$(( (size / 2) | 1 ))
dd if="$good" bs=1 skip=$at count=1 2>/dev/null | tr 0123456789ABCDEF 1032547698BADCFE |
    dd of="$dir/flipped.upd" bs=1 seek=$at conv=notrunc 2>/dev/null
cmp -s "$good" "$dir/flipped.upd" && { echo "FAIL: no digit changed"; fail=1; }
for f in half flipped; do
    err=$("$cli" --programmer "virtual:single-v2:$state" update-firmware --file "$dir/$f.upd" --yes 2>&1 >/dev/null); rc=$?
    check "$f file exit" 1 "$rc"
    [[ "$err" == *"Corrupt or Incorrect Firmware File"*"$dir/$f.upd: "* ]] ||
        { echo "FAIL: $f file text: $err"; fail=1; }
    [[ "$err" == *"Erasing"* ]] && { echo "FAIL: $f file: the chip was erased"; fail=1; }
    "$cli" --programmer "virtual:single-v2:$state" identify >/dev/null 2>&1; rc=$?
    check "old firmware still runs after the $f file" 3 "$rc"
done

# Without --yes and without a terminal the offer is declined.
err=$("$cli" --programmer "virtual:single-v2:$state" update-firmware --file "$dir/single-v1.upd" 2>&1 </dev/null); rc=$?
check "declined exit" 1 "$rc"
[[ "$err" == *"Click Cancel to Exit or OK to do Update"* ]] || { echo "FAIL: offer text: $err"; fail=1; }
# An update cut short by the cable leaves a programmer without firmware: a
# plain update-firmware cannot reach it, --force names the type the firmware
# can no longer tell and repairs it.
"$make" "$dir/8way.upd" C1
"$cli" --programmer "virtual:8way-v1,fw=0x10,counts=$dir/counts:$dir/measure.state" \
    update-firmware --file "$dir/8way.upd" --yes >/dev/null 2>&1
transfers=$(sed -n 's/^transfers=//p' "$dir/counts")
state="$dir/cut.state"
"$cli" --programmer "virtual:8way-v1,fw=0x10:$state" identify >/dev/null 2>&1
"$cli" --programmer "virtual:8way-v1,unplug-at=$((transfers / 2)):$state" \
    update-firmware --file "$dir/8way.upd" --yes >/dev/null 2>&1; rc=$?
check "cut update exit" 1 "$rc"
err=$("$cli" --programmer "virtual:8way-v1:$state" update-firmware --yes 2>&1); rc=$?
check "no firmware, plain update exit" 1 "$rc"
[[ "$err" == *"Programmer not Communicating"* ]] || { echo "FAIL: plain update text: $err"; fail=1; }
err=$("$cli" --programmer "virtual:8way-v1:$state" update-firmware --force --yes 2>&1); rc=$?
check "force without type exit" 1 "$rc"
[[ "$err" == *"--force --type CODE"* ]] || { echo "FAIL: force without type: $err"; fail=1; }
"$cli" --programmer "virtual:8way-v1:$state" update-firmware --type 2 --yes >/dev/null 2>&1 \
    && { echo "FAIL: --type without --force accepted"; fail=1; }
out=$("$cli" --programmer "virtual:8way-v1:$state" update-firmware --force --type 2 --file "$dir/8way.upd" --yes 2>"$dir/err"); rc=$?
check "forced update exit" 0 "$rc"
[[ "$out" == *"Firmware updated to 0xC1"* ]] || { echo "FAIL: forced update: $out $(cat "$dir/err")"; fail=1; }
"$cli" --programmer "virtual:8way-v1:$state" identify >/dev/null 2>&1; rc=$?
check "repaired programmer identifies" 0 "$rc"
# Forced on a working programmer: updated again, its type read from the
# signature and the firmware's own answer is not needed.
out=$("$cli" --programmer "virtual:8way-v1:$state" update-firmware --force --type 2 --file "$dir/8way.upd" --yes 2>&1); rc=$?
check "forced update of a working programmer" 0 "$rc"

# The cable goes after the verification, while the programmer is identified
# again (about the last 96 transfers): no "Completed!", and a failure.
state="$dir/late.state"
"$cli" --programmer "virtual:8way-v1,fw=0x10:$state" identify >/dev/null 2>&1
err=$("$cli" --programmer "virtual:8way-v1,unplug-at=$((transfers - 50)):$state" \
    update-firmware --file "$dir/8way.upd" --yes 2>&1 >/dev/null); rc=$?
check "late cut exit" 1 "$rc"
[[ "$err" == *"Completed!"* ]] && { echo "FAIL: completed shown after a lost programmer: $err"; fail=1; }
[[ "$err" == *"did not come back"* ]] || { echo "FAIL: late cut text: $err"; fail=1; }
# Several programmers at once: both 8-ways with old firmware are updated from
# one file, the one cut off mid-way fails alone, and the exit code says so.
"$make" "$dir/8way.upd" C1
out=$("$cli" --programmer "virtual:8way-v2,fw=0x10:$dir/b1.state" \
             --programmer "virtual:8way-v2,fw=0x10:$dir/b2.state" \
             --programmer "virtual:8way-v2,fw=0x10,unplug-at=300:$dir/b3.state" \
             update-firmware --file "$dir/8way.upd" --each --yes 2>&1); rc=$?
check "batch update exit" 1 "$rc"
[[ "$out" == *"v1 "*"ok: Firmware updated to 0xC1"* && "$out" == *"v2 "*"ok: Firmware updated to 0xC1"* ]] ||
    { echo "FAIL: batch update: $out"; fail=1; }
[[ "$out" == *"v3 "*"FAILED: "* ]] || { echo "FAIL: batch update v3: $out"; fail=1; }
"$cli" --programmer "virtual:8way-v2:$dir/b2.state" identify >/dev/null 2>&1; rc=$?
check "batch-updated unit up to date" 0 "$rc"
exit $fail
