#!/bin/bash
# drumlo-cli identify against the virtual programmer: every kind, JSON names,
# exit codes for an update and for errors, and a state file that persists.
set -u
cli="$1"
fail=0
check() { # description, expected, actual
    if [[ "$2" != "$3" ]]; then echo "FAIL: $1: expected [$2] got [$3]"; fail=1; fi
}
for kind in single-v1 single-v2 single-v3 8way-v1 8way-v2 8way-v3 keyfob keyfob-v3 portable portable-v3; do
    out=$("$cli" --programmer "virtual:$kind" identify --json); rc=$?
    check "$kind exit" 0 "$rc"
    [[ "$out" == *'"updateNeeded":false'* ]] || { echo "FAIL: $kind: $out"; fail=1; }
done
out=$("$cli" --programmer virtual:8way-v2 identify --json)
check "8way-v2 json" '{"ProgrammerType":3,"name":"8-Way Programmer V2 (X)","hardwareVersion":2,"IsV3Handheld":false,"SuperV3":false,"DeviceSignature":"1E9306","DataFlashSize":4194304,"SlotSize":524288,"PageSize":512,"NumSlots":8,"SVERCurrentlyLoaded":193,"RequiredSVER":193,"updateNeeded":false,"message":null}' "$out"

out=$("$cli" identify --programmer "virtual:portable,fw=0x20"); rc=$?
check "update exit" 3 "$rc"
[[ "$out" == *"Programmer Needs Firmware update"* ]] || { echo "FAIL: update text: $out"; fail=1; }

err=$("$cli" --programmer "virtual:8way-v1,no-isp" identify 2>&1 >/dev/null); rc=$?
check "no isp exit" 1 "$rc"
[[ "$err" == *"No reponse to enter ISP mode"* ]] || { echo "FAIL: no isp text: $err"; fail=1; }

"$cli" --programmer "virtual:nokind" identify >/dev/null 2>&1; rc=$?
check "bad kind exit" 2 "$rc"

state=$(mktemp -d)/fob.state
"$cli" --programmer "virtual:keyfob,pid=6001:$state" identify >/dev/null 2>&1 </dev/null
[[ -s "$state" ]] || { echo "FAIL: no state file"; fail=1; }
# The upgrade question was answered with its default (yes) and the new
# product ID is kept in the state file: no question the second time.
err=$("$cli" --programmer "virtual:keyfob:$state" identify 2>&1 >/dev/null </dev/null)
check "state keeps pid" "" "$err"
"$cli" --programmer "virtual:8way-v1:$state" identify >/dev/null 2>&1; rc=$?
check "state of another kind" 1 "$rc"
rm -rf "$(dirname "$state")"

# Several programmers: each is listed under its own address with its type;
# one that does not answer says why; commands for one unit refuse two.
out=$("$cli" --programmer virtual:8way-v2 --programmer virtual:portable \
      --programmer virtual:single-v2,no-isp programmers --json); rc=$?
check "programmers exit" 0 "$rc"
[[ "$out" == '[{"address":"v1",'*'"ProgrammerType":3,'*'{"address":"v2",'*'"ProgrammerType":5,'*'{"address":"v3",'*'"answered":false,"ProgrammerType":null,'*'No reponse to enter ISP mode'* ]] ||
    { echo "FAIL: programmers json: $out"; fail=1; }
out=$("$cli" --programmer virtual:8way-v2 --programmer virtual:keyfob programmers)
[[ "$out" == *"v2       virtual    Keyfob"* ]] || { echo "FAIL: programmers table: $out"; fail=1; }
"$cli" --programmer virtual:8way-v2 --programmer virtual:portable identify >/dev/null 2>&1; rc=$?
check "two programmers for identify" 2 "$rc"
exit $fail
