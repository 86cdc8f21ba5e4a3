#!/bin/bash
# drumlo-cli details: a program built from an ELF file with fuses, lock,
# EEPROM, user row and a serial number lands on a virtual programmer with the
# right header; details gives its settings back, and the profile it saves
# builds the same header again. Also the --serial/--user-row/--boot-row
# options, a profile that names an ELF file, and the refusals.
source "$(dirname "${BASH_SOURCE[0]}")/../scratch_cli.sh"
v="--programmer virtual:8way-v3:$dir/8way.bin"

# FUSE0..FUSE8, the lock key of an unlocked AVR Dx, a user row, AVR64DD28's signature.
cat > prog.s <<'ASM'
  .section .text
  .global _start
_start:
  rjmp _start
  .section .eeprom,"aw",@progbits
  .byte 1,2,3
  .section .fuse,"aw",@progbits
  .byte 0x00,0x54,0x00,0xFF,0xFF,0xC8,0xFF,0x00,0x00
  .section .lock,"aw",@progbits
  .byte 0x5C
  .section .user_signatures,"aw",@progbits
  .byte 0xCA,0xFE
  .section .signature,"aw",@progbits
  .byte 0x1B,0x96,0x1E
ASM
avr-as -mmcu=avrxmega2 -o prog.o prog.s || fail "assemble"
avr-ld -m avrxmega2 -o dd.elf prog.o || fail "link"

$CLI $v add --family updi --device AVR64DD28 --elf dd.elf --description "Elf DD" \
  --program-fuses --speed 2 --serial location=0010,value=7,length=2,user-row > out.txt 2> err.txt \
  || { cat err.txt; fail "add --elf"; }
grep -q "Slot 001: Elf DD" out.txt || fail "ELF program not in slot 1"
$CLI $v list --json > list.json
python3 - list.json <<'PY' || fail "header of the ELF program"
import json, sys
h = bytes.fromhex(json.load(open(sys.argv[1]))["slots"][0]["header"])
assert h[59:65] == bytes([0x00, 0x54, 0x00, 0xFF, 0xFF, 0xC8]), h[59:65].hex()
assert h[138:141] == bytes([0xFF, 0x00, 0x00]), h[138:141].hex()
assert h[92] == 0xFF, hex(h[92])            # the unlocked key is stored as 0xFF
assert h[102] == 9, h[99:104].hex()
assert h[131] & 0xC0 == 0xC0                 # extended layout, user row
assert h[132] & 0x0A == 0x0A, hex(h[132])    # UPDI, built from an ELF file
assert h[90:92] == bytes([16, 0])            # three EEPROM bytes, rounded up
assert h[134] == 39                          # the slow UPDI clock
assert h[229:233] == bytes([2, 0xF8 | 0x04, 0, 0x10]), h[229:233].hex()
assert h[234:238] == bytes([0, 0, 0, 7])     # most significant byte first
assert h[39:45] == b"dd.elf" and h[143:149] == b"dd.elf"
assert sum(h[:234]) % 256 == 0
PY

$CLI $v details 1 --json --save-profile dd.prj > details.json 2> err.txt \
  || { cat err.txt; fail "details"; }
python3 - details.json <<'PY' || fail "details of the ELF program"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["slot"] == "1" and d["family"] == "updi" and d["device"] == "AVR64DD28", d
assert d["elfBuilt"] and d["elfRead"] == "dd.elf" and d["userRow"], d
assert "flashRead" not in d and "userRowRead" not in d, d
f = d["fuses"]
assert [f["fuse%d" % i] for i in range(9)] == ["00", "54", "00", "FF", "FF", "C8", "FF", "00", "00"], f
assert f["lock"] == "C5", f
assert d["speedIndex"] == 2 and d["programFuses"] and d["description"] == "Elf DD", d
assert d["serial"] == {"location": 16, "value": 7, "length": 2, "lsbFirst": False, "userRow": True}, d
PY
[ -s dd.prj ] || fail "no profile saved"

# The saved profile and the same ELF file build the same header in the next slot.
$CLI $v add --profile dd.prj --elf dd.elf > /dev/null 2> err.txt || { cat err.txt; fail "add --profile"; }
$CLI $v list --json > list.json
python3 - list.json <<'PY' || fail "cloned header"
import json, sys
a, b = [bytes.fromhex(s["header"]) for s in json.load(open(sys.argv[1]))["slots"]]
# The chain link, the slot number in the text and the checksum may differ.
diff = [i for i in range(240) if a[i] != b[i] and i not in (0, 1, 6, 7, 8, 233)]
assert not diff, diff
PY

# A profile that names an ELF file imports it again; a missing one is refused.
python3 - dd.prj "$dir/dd.elf" <<'PY'
import sys
path, elf = sys.argv[1], sys.argv[2]
lines = [l for l in open(path).read().splitlines()
         if not l.startswith(("ElfFilename=", "ElfFileLoaded="))]
at = next(i for i, l in enumerate(lines) if l.startswith("["))
lines[at + 1:at + 1] = ["ElfFilename=" + elf, "ElfFileLoaded=1"]
open(path, "w").write("\r\n".join(lines) + "\r\n")
PY
$CLI $v add --profile dd.prj --description "From profile" | grep -q "Slot 003: From profile" \
  || fail "profile with its ELF file"
$CLI $v details 3 --json | python3 -c 'import json,sys; d=json.load(sys.stdin); assert d["elfBuilt"] and d["fuses"]["fuse5"] == "C8", d' \
  || fail "details of the profile's program"
sed -i "s#ElfFilename=.*#ElfFilename=$dir/gone.elf#" dd.prj
$CLI $v add --profile dd.prj 2> err.txt && fail "profile with a missing ELF file"
grep -q "Error opening ELF or MPLAB HEX File" err.txt || { cat err.txt; fail "missing ELF message"; }

# --user-row, --boot-row and --serial on an AVR EB device, without ELF.
printf ':100000000C9434000C9446000C9446000C9446006A\n:00000001FF\n' > blink.hex
printf ':0400000001020304F2\n:00000001FF\n' > user.hex
printf ':02000000AABB99\n:00000001FF\n' > boot.hex
$CLI $v add --family updi --device AVR16EB28 --flash blink.hex --description Rows \
  --user-row user.hex --boot-row boot.hex --serial location=0004,value=258,length=4,lsb-first \
  > /dev/null 2> err.txt || { cat err.txt; fail "add with user row, boot row and serial"; }
$CLI $v details 4 --json > rows.json || fail "details of slot 4"
python3 - rows.json <<'PY' || fail "details of the row program"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["device"] == "AVR16EB28" and d["userRow"] and d["userRowRead"] == "user.hex", d
assert d["flashRead"] == "blink.hex", d
assert d["serial"] == {"location": 4, "value": 258, "length": 4, "lsbFirst": True, "userRow": False}, d
PY
$CLI $v list --json | python3 -c '
import json, sys
h = bytes.fromhex(json.load(sys.stdin)["slots"][3]["header"])
assert h[165] & 0x01 == 0, hex(h[165])      # boot row stored
assert h[229:238] == bytes([4, 0xFA, 0, 4, h[233], 2, 1, 0, 0]), h[229:238].hex()
' || fail "row program header"
$CLI $v add --device ATtiny85 --flash blink.hex --description X --boot-row boot.hex 2> err.txt \
  && fail "--boot-row on a device without one"
grep -q "has no boot row" err.txt || fail "boot-row message"
$CLI $v add --device ATtiny85 --flash blink.hex --description X --serial location=0200,value=1,length=5 \
  2> err.txt && fail "serial length 5"
grep -q "length: 1 to 4 bytes" err.txt || fail "serial length message"
$CLI $v add --device ATtiny85 --flash blink.hex --description X --serial location=0200,value=70000,length=2 \
  2> err.txt && fail "serial value too large for two bytes"

# Refusals: a slot that is not listed, an emptied slot, a locked programmer.
$CLI $v details 9 2> err.txt && fail "slot 9"
grep -q "slot 9 is not listed" err.txt || fail "slot message"
$CLI $v delete 2 --yes > /dev/null 2>&1 || fail "delete 2"
$CLI $v details 2 2> err.txt && fail "details of an emptied slot"
grep -q "slot 2 is empty" err.txt || fail "empty slot message"
$CLI $v add --device ATtiny85 --flash blink.hex --description Last --lock-programmer --yes \
  > /dev/null 2>&1 || fail "locking add"
$CLI $v details 1 2> err.txt && fail "details of a locked programmer"
grep -q "Programmer is Locked" err.txt || { cat err.txt; fail "locked message"; }
echo ok
