#!/bin/bash
# drumlo-cli add, replace, delete and add --dry-run against virtual
# programmers kept in state files.
source "$(dirname "${BASH_SOURCE[0]}")/../scratch_cli.sh"
printf ':100000000C9434000C9446000C9446000C9446006A\n:00000001FF\n' > blink.hex
dev="ATmega328/A/P/PA"
v8="--programmer virtual:8way-v1:$dir/8way.bin"

for d in One Two Three; do
  $CLI $v8 add --device "$dev" --flash blink.hex --description "$d" > out.txt || fail "add $d"
done
grep -q "Slot 003: Three" out.txt || fail "third program not in slot 3"
$CLI $v8 delete 2 --yes | grep -q "Program deleted successfully" || fail "delete 2"
$CLI $v8 delete 1 --no 2> err.txt && fail "delete answered no went on"
grep -q "cancelled" err.txt || fail "no cancel message"
$CLI $v8 add --device "$dev" --flash blink.hex --description Four | grep -q "Slot 004: Four" \
  || fail "new after a delete must go after slot 3"
$CLI $v8 replace 2 --device "$dev" --flash blink.hex --description Empty 2> err.txt && fail "Empty description"
grep -q "Please enter a new description" err.txt || fail "replace message"
[ "$(grep -c "Please enter a new description" err.txt)" = 1 ] || fail "the message is printed once"
$CLI $v8 replace 2 --device "$dev" --flash blink.hex --description Again | grep -q "Slot 002: Again" \
  || fail "replace slot 2"
$CLI $v8 list --json > list.json
python3 - list.json <<'PY' || fail "list after replace"
import json, sys
d = json.load(open(sys.argv[1]))
names = [s["description"] for s in d["slots"]]
assert names == ["One", "Again", "Three", "Four"], names
assert [s["thisaddr"] for s in d["slots"]] == [0, 512, 1024, 1536]
for s in d["slots"]:
    h = bytes.fromhex(s["header"])
    assert sum(h[:238]) % 256 == 0, s
PY
for d in 5 6 7 8; do $CLI $v8 add --device "$dev" --flash blink.hex --description "P$d" > /dev/null || fail "add P$d"; done
$CLI $v8 add --device "$dev" --flash blink.hex --description Nine 2> err.txt && fail "ninth program on an 8-way"
grep -q "Programmer is full" err.txt || fail "full message"

# Portable: the same file name again is asked about.
vp="--programmer virtual:portable:$dir/portable.bin"
$CLI $vp add --device "$dev" --flash blink.hex --description A > /dev/null || fail "portable add"
$CLI $vp add --device "$dev" --flash blink.hex --description B --no 2> err.txt && fail "duplicate not asked"
grep -q "This filename already exists" err.txt || fail "duplicate question"
$CLI $vp add --device "$dev" --flash blink.hex --description B --yes > /dev/null || fail "duplicate accepted"

# Dry run: the slot image and its header without a programmer.
$CLI add --dry-run --type 0 --out slot.hex --device "$dev" --flash blink.hex \
  --description Dry --json > dry.json || fail "dry run"
python3 - dry.json <<'PY' || fail "dry-run header"
import json, sys
d = json.load(open(sys.argv[1]))
h = bytes.fromhex(d["header"])
assert d["ProgrammerType"] == 0 and d["checksumValid"]
assert h[0:2] == b"\xff\xff" and h[158] == 0 and h[157] == 0xC1
assert h[6:14] == b"001 Dry "
PY
grep -q "^:10000000" slot.hex || fail "slot image file"

# A plain add starts from what a first run of the window shows: the fuses
# given are programmed (header byte 102 counts them) and flash is verified.
v1="--programmer virtual:single-v2:$dir/single.bin"
$CLI $v1 add --device "$dev" --fuse low=E2 --flash blink.hex --description Fused > /dev/null \
  || fail "plain add with --fuse"
$CLI $v1 details 1 --json > fused.json || fail "details of the plain add"
$CLI $v1 list --json > fused-list.json || fail "list of the plain add"
python3 - fused.json fused-list.json <<'PY' || fail "plain add programs fuses and verifies"
import json, sys
d = json.load(open(sys.argv[1]))
h = bytes.fromhex(json.load(open(sys.argv[2]))["slots"][0]["header"])
assert h[102] > 0, h[102]
assert d["programFuses"] and d["verifyFlash"] and d["matchDeviceId"], d
assert d["fuses"]["low"] == "E2", d["fuses"]
PY

# A profile that cannot be read stops the command before anything is written.
printf '[ProgSettings]\r\nDevice=ATtiny85\r\nLowFuse=ZZ\r\n' > bad.prj
$CLI $v1 add --profile bad.prj --flash blink.hex --description Bad 2> err.txt && fail "damaged profile accepted"
grep -q "bad.prj: LowFuse: 'ZZ' is not a valid fuse value" err.txt || fail "damaged profile message"
$CLI $v1 list --json | python3 -c 'import json,sys; d=json.load(sys.stdin); assert d["slots"][0]["description"]=="Fused", d' \
  || fail "the damaged profile wrote a program"
$CLI add --dry-run --type 2 --out x.hex --device "$dev" --description NoFile 2> err.txt && fail "no flash file"
grep -q "No Flash or ELF filename set" err.txt || fail "no flash message"
# Raw binary flash and EEPROM files load as they are: a binary file under a
# hex name gives the same slot as the hex file, a .bin is taken by its name,
# and a binary EEPROM file larger than the device's EEPROM is refused. A text
# file that no dialect accepts still fails as corrupted.
$CLI hex convert blink.hex blink.bin --to binary --size 32K > /dev/null || fail "convert to binary"
mkdir -p raw && cp blink.bin raw/blink.hex
$CLI add --dry-run --type 2 --out from-hex.hex --device "$dev" --flash blink.hex --description Bin \
  > /dev/null || fail "hex flash"
$CLI add --dry-run --type 2 --out from-raw.hex --device "$dev" --flash raw/blink.hex \
  --description Bin > /dev/null || fail "binary flash under a hex name refused"
cmp -s from-hex.hex from-raw.hex || fail "binary flash differs from the hex file's"
head -c 1024 /dev/zero | tr '\0' '\252' > ee.bin
$CLI add --dry-run --type 2 --out bin.hex --device "$dev" --flash blink.bin --eeprom ee.bin \
  --description Bin > /dev/null || fail "binary flash and EEPROM refused"
head -c 1025 /dev/zero > big-ee.bin
$CLI add --dry-run --type 2 --out x.hex --device "$dev" --flash blink.bin --eeprom big-ee.bin \
  --description Bin 2> err.txt && fail "oversized binary EEPROM accepted"
grep -q "File too large for device EEPROM (1024 bytes)" err.txt || fail "oversized EEPROM message"
printf 'this is not a hex file\n' > junk.hex
$CLI add --dry-run --type 2 --out x.hex --device "$dev" --flash junk.hex --description Bin \
  2> err.txt && fail "text file of no dialect accepted"
grep -q "or file is corrupted" err.txt || fail "corrupted message"
# One data digit changed: refused, naming the file and the line.
sed '1s/0C94/0C95/' blink.hex > changed.hex
$CLI add --dry-run --type 2 --out x.hex --device "$dev" --flash changed.hex --description Bin \
  2> err.txt && fail "changed hex file accepted"
grep -q "changed.hex: line 1: record checksum is 6A, its bytes give 69" err.txt || fail "checksum message: $(cat err.txt)"
echo OK
