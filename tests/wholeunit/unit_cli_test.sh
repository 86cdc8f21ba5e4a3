#!/bin/bash
# drumlo-cli copy, prg info and load against virtual programmers kept in state
# files: plain and encrypted files, a wrong password, a file for another
# programmer type, Lock Target, and the portable loaded without its erase.
source "$(dirname "${BASH_SOURCE[0]}")/../scratch_cli.sh"
printf ':100000000C9434000C9446000C9446000C9446006A\n:00000001FF\n' > blink.hex
echo secret > pw.txt
echo wrong > bad.txt
e="--programmer virtual:8way-v1:$dir/a.bin"
b="--programmer virtual:8way-v1:$dir/b.bin"
for d in One Two; do
  $CLI $e add --device ATtiny85 --flash blink.hex --description $d > /dev/null || fail "add $d"
done
descriptions() { $CLI "$@" list --json | python3 -c 'import json,sys; print(",".join(s["description"] for s in json.load(sys.stdin)["slots"]))'; }

$CLI $e copy plain.prg --yes --password-file /dev/null > out.txt 2> /dev/null || fail "copy"
grep -q "Programmer Copied successfully: plain.prg" out.txt || fail "copy message"
$CLI prg info plain.prg --json > info.json || fail "prg info"
python3 - info.json <<'PY' || fail "prg info of the plain file"
import json, sys
d = json.load(open(sys.argv[1]))
assert not d["encrypted"] and d["programmerType"] == 2 and not d["locked"], d
assert [(s["slot"], s["description"]) for s in d["slots"]] == [(1, "001 One"), (2, "002 Two")], d
PY

# A deleted program's slot is no lock, for prg info as for list.
d="--programmer virtual:8way-v1:$dir/d.bin"
for n in One Two; do $CLI $d add --device ATtiny85 --flash blink.hex --description $n > /dev/null; done
$CLI $d delete 2 --yes > /dev/null 2>&1 || fail "delete"
$CLI $d list --json | grep -q '"locked":true' && fail "list says locked after a delete"
$CLI $d copy deleted.prg --yes --password-file /dev/null > /dev/null 2>&1 || fail "copy after delete"
$CLI prg info deleted.prg | grep -q "^Locked: *no" || fail "prg info says locked after a delete"

$CLI $e copy enc.prg --encrypt --password-file pw.txt --yes > /dev/null 2>&1 || fail "encrypted copy"
grep -q "^:10" enc.prg && fail "encrypted file holds plain records"
$CLI prg info enc.prg --password-file bad.txt 2> err.txt && fail "wrong password accepted"
grep -q "File failed to Decrypt - Please Check Password" err.txt || fail "wrong password message"
$CLI prg info enc.prg --password-file pw.txt --json | grep -q '"encrypted":true' || fail "prg info encrypted"

# Into another 8-way that holds other programs: they are replaced.
for d in X Y Z; do $CLI $b add --device ATtiny85 --flash blink.hex --description $d > /dev/null; done
$CLI $b load enc.prg --password-file pw.txt --yes > out.txt 2> /dev/null || fail "load"
grep -q "Programmer Loaded successfully" out.txt || fail "load message"
[ "$(descriptions $b)" = "One,Two" ] || fail "programs after load: $(descriptions $b)"

# A file of another programmer type writes nothing.
p="--programmer virtual:portable:$dir/p.bin"
$CLI $p add --device ATtiny85 --flash blink.hex --description Keep > /dev/null || fail "portable add"
$CLI $p load plain.prg --yes 2> err.txt && fail "8-way file loaded into a portable"
grep -q "created with a different programmer type" err.txt || fail "type message"
[ "$(descriptions $p)" = "Keep" ] || fail "portable changed by a refused load"

# Lock Target: the loaded programmer refuses changes until erased.
$CLI $e copy lock.prg --lock-target --yes --password-file /dev/null > /dev/null 2>&1 || fail "lock copy"
$CLI prg info lock.prg --json | grep -q '"locked":true' || fail "lock target not marked"
$CLI $b load lock.prg --yes > /dev/null 2>&1 || fail "load locked file"
$CLI $b add --device ATtiny85 --flash blink.hex --description New 2> err.txt && fail "locked programmer took a program"
$CLI $b erase --yes > /dev/null 2>&1 || fail "erase"
[ -z "$(descriptions $b)" ] || fail "programs after erase"

# The portable loaded without its erase holds exactly the file.
for d in A B C; do $CLI $p add --device ATtiny85 --flash blink.hex --description $d --yes > /dev/null 2>&1; done
q="--programmer virtual:portable:$dir/q.bin"
$CLI $q add --device ATtiny85 --flash blink.hex --description Only > /dev/null || fail "second portable"
$CLI $q copy only.prg --yes --password-file /dev/null > /dev/null 2>&1 || fail "portable copy"
$CLI $p load only.prg --no-erase --yes --password-file /dev/null > /dev/null 2>&1 || fail "load --no-erase"
[ "$(descriptions $p)" = "Only" ] || fail "programs after load --no-erase: $(descriptions $p)"
$CLI $p add --device ATtiny85 --flash blink.hex --description Next --yes > /dev/null 2>&1 || fail "add after load"
[ "$(descriptions $p)" = "Only,Next" ] || fail "older chain came back: $(descriptions $p)"

# One encrypted file into several programmers at once: the password is read
# once, a programmer of another type is refused untouched, one that fails
# mid-write fails alone, and the exit code says not all of them succeeded.
x1="virtual:8way-v1:$dir/x1.bin"; x2="virtual:8way-v1:$dir/x2.bin"
xp="virtual:portable:$dir/q.bin"; xf="virtual:8way-v1,status-ff-at=2:$dir/xf.bin"
$CLI --programmer $x1 --programmer $x2 --programmer $xp --programmer $xf \
  load enc.prg --each --yes --password-file pw.txt > out.txt 2> err.txt && fail "batch with failures exit 0"
grep -q "^v1 .*ok: Programmer Loaded successfully, 2 programs" out.txt || fail "batch v1: $(cat out.txt)"
grep -q "^v2 .*ok: Programmer Loaded successfully, 2 programs" out.txt || fail "batch v2"
grep -q "^v3 .*Portable Programmer .*FAILED: This Programmer file (PRG) was created with a different programmer type" out.txt ||
  fail "batch v3"
grep -q "^v4 .*FAILED: Verify Failure During Load" out.txt || fail "batch v4: $(cat out.txt)"
[ "$(descriptions --programmer $x2)" = "One,Two" ] || fail "batch load v2: $(descriptions --programmer $x2)"
[ "$(descriptions --programmer $xp)" = "Only" ] || fail "refused portable changed: $(descriptions --programmer $xp)"
# Only the named ones, and all of them succeed: exit 0.
$CLI --programmer $x1 --programmer $x2 erase --each v2 --yes > out.txt 2>&1 || fail "batch erase v2"
[ -z "$(descriptions --programmer $x2)" ] || fail "v2 not erased"
[ "$(descriptions --programmer $x1)" = "One,Two" ] || fail "v1 erased though not named"
$CLI --programmer $x1 erase --each v7 --yes > /dev/null 2>&1; [ $? -eq 2 ] || fail "unknown address not a usage error"
$CLI --programmer $x1 erase --each > /dev/null 2>&1; [ $? -eq 2 ] || fail "--each without --yes not a usage error"
echo ok
