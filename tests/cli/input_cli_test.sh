#!/bin/bash
# Input files as users hand them over, end to end: hex text behind a UTF-8
# byte-order mark or in UTF-16, hex text cut mid-line, names that are no
# regular file (a pipe nobody writes to, /dev/zero, a folder), a password
# through a pipe, a batch that names one programmer twice, and two commands
# on one virtual programmer at once. Nothing may wait for ever: every command
# runs under a time limit.
source "$(dirname "${BASH_SOURCE[0]}")/../scratch_cli.sh"
limit() { timeout 20 "$@"; }
intel=$':0300300002337A1E\r\n:00000001FF\r\n'
printf '%s' "$intel" > plain.hex
printf '\xEF\xBB\xBF%s' "$intel" > bom.hex
{ printf '\xFF\xFE'; printf '%s' "$intel" | iconv -f ASCII -t UTF-16LE; } > le.hex
printf '%s' "$intel" | iconv -f ASCII -t UTF-16BE > be.hex
printf ':100000000C9434000C9446000C9446000C9446006A\r\n:1000100' > cut.hex
mkfifo pipe.hex pipe.elf
mkdir folder.hex

# A byte-order mark is skipped: the same image as the plain file.
limit $CLI hex info plain.hex --json > plain.json || fail "hex info plain"
limit $CLI hex info bom.hex --json > bom.json || fail "hex info with a byte-order mark"
[ "$(sed 's/bom.hex/plain.hex/' bom.json)" = "$(cat plain.json)" ] || fail "bom: $(cat bom.json)"
limit $CLI hex convert bom.hex bom.bin --to binary --size 64 || fail "convert with a byte-order mark"
limit $CLI hex convert plain.hex plain.bin --to binary --size 64 || fail "convert plain"
cmp -s bom.bin plain.bin || fail "the byte-order mark changed the image"

# UTF-16 (PowerShell 5's ">") and text cut mid-line are refused by name,
# never read as binary.
for f in le.hex be.hex; do
  limit $CLI hex info $f > out.txt 2> err.txt; rc=$?
  [ $rc = 1 ] || fail "hex info $f: exit $rc"
  grep -q "$f.*UTF-16" err.txt || fail "hex info $f: $(cat err.txt)"
  grep -q "Binary" out.txt && fail "UTF-16 shown as binary"
  limit $CLI hex convert $f out.bin --to binary > /dev/null 2> err.txt && fail "convert $f"
  grep -q "UTF-16" err.txt || fail "convert $f: $(cat err.txt)"
done
limit $CLI hex info cut.hex > out.txt 2> err.txt; rc=$?
[ $rc = 1 ] || fail "hex info of a cut file: exit $rc, $(cat out.txt)"
grep -q "cut.hex: line 2: the Intel Intellex 8/MDS text breaks off here" err.txt ||
  fail "cut file: $(cat err.txt)"
limit $CLI hex convert cut.hex cut.s --to motorola 2> err.txt && fail "cut file converted"
grep -q "line 2" err.txt || fail "convert of a cut file: $(cat err.txt)"
[ ! -e cut.s ] || fail "a cut file left output"
limit $CLI add --dry-run --out o.hex --type 3 --device ATtiny85 --flash cut.hex --description X \
  > out.txt 2> err.txt && fail "add took a cut file"
grep -q "cut.hex: line 2: the Intel Intellex 8/MDS text breaks off here" err.txt ||
  fail "add of a cut file: $(cat out.txt err.txt)"
[ ! -e o.hex ] || fail "a slot image was written from a cut file"

# Names that are no regular file: refused at once, with the name and what it is.
check_refused() {  # NAME PATTERN COMMAND...
  local name=$1 pattern=$2; shift 2
  limit "$@" > out.txt 2> err.txt; local rc=$?
  [ $rc = 1 ] || fail "$name: exit $rc $(cat out.txt err.txt)"
  grep -q -- "$pattern" err.txt || fail "$name: $(cat err.txt)"
}
for f in pipe.hex /dev/zero folder.hex; do
  check_refused "hex info $f" "\"$f\": it is .*not a regular file" $CLI hex info $f
  check_refused "hex info $f --from-binary" "not a regular file" $CLI hex info $f --from-binary
  check_refused "hex convert $f" "not a regular file" $CLI hex convert $f o.hex --to intel
  check_refused "hex convert $f --from-binary" "not a regular file" \
    $CLI hex convert $f o.hex --to intel --from-binary
  check_refused "prg info $f" "not a regular file" $CLI prg info $f
  check_refused "add --flash $f" "not a regular file" \
    $CLI add --dry-run --out o.hex --type 3 --device ATtiny85 --flash $f --description X
done
for f in pipe.hex pipe.elf; do
  check_refused "add --elf $f" "not a regular file" \
    $CLI add --dry-run --out o.hex --type 3 --device ATtiny85 --elf $f --description X
done
v="--programmer virtual:8way-v2:$dir/unit.bin"
$CLI $v add --device ATtiny85 --flash plain.hex --description Keep > /dev/null || fail "add"
check_refused "load pipe" "not a regular file" $CLI $v load pipe.hex --yes
check_refused "load --each pipe" "not a regular file" $CLI $v load pipe.hex --each --yes
check_refused "update-firmware --file pipe" "not a regular file" \
  $CLI $v update-firmware --file pipe.hex --yes
slots() { $CLI $v list --json | grep -o '"description":"[^"]*"' | cut -d'"' -f4 | paste -sd,; }
[ "$(slots)" = Keep ] ||
  fail "a refused load changed the programmer"
# A profile whose user row file is a device.
$CLI profile save u.prj --type 3 --family updi --device ATtiny3216 > /dev/null || fail "profile save"
sed -i 's/^ProgUserId=.*/ProgUserId=1\r/; s|^UserIdFilename=.*|UserIdFilename=/dev/zero\r|' u.prj
limit $CLI profile show u.prj > out.txt 2> err.txt; rc=$?
[ $rc != 124 ] || fail "profile with /dev/zero as user row hangs"
grep -q '"/dev/zero": it is a character device' err.txt || fail "user row: $(cat out.txt err.txt)"
grep -q "User row: *no" out.txt || fail "user row taken: $(cat out.txt)"
# and a program is not built without the row the profile asks for
check_refused "add with that profile" '"/dev/zero": it is a character device' \
  $CLI add --profile u.prj --flash plain.hex --description X --dry-run --out o.hex --type 3
[ ! -e o.hex ] || fail "a slot image was written without its user row"

# A password may come through a pipe that ends; one that sends too much is refused.
$CLI $v copy enc.prg --encrypt --password-file <(printf 'secret\n') --yes > /dev/null 2>&1 ||
  fail "copy with the password through a pipe"
limit $CLI prg info enc.prg --password-file <(printf 'secret\n') > /dev/null || fail "prg info, piped password"
check_refused "password pipe too large" "too large" \
  $CLI prg info enc.prg --password-file <(head -c 100000 /dev/zero)
check_refused "password from /dev/zero" "too large" $CLI prg info enc.prg --password-file /dev/zero

# One programmer named twice in a batch is worked on once.
$CLI $v erase --each v1 v1 --yes > out.txt 2> err.txt || fail "erase --each v1 v1: $(cat out.txt err.txt)"
[ "$(grep -c '^v1 ' out.txt)" = 1 ] || fail "v1 worked on twice: $(cat out.txt)"
grep -q "v1 is named twice; it is used once" err.txt || fail "no word of the repeat: $(cat err.txt)"
$CLI $v --programmer "virtual:8way-v2:$dir/../$(basename "$dir")/unit.bin" erase --each --yes \
  > out.txt 2> err.txt || fail "one state file twice: $(cat out.txt err.txt)"
grep -q "^v2 " out.txt && fail "one state file worked on twice: $(cat out.txt)"
grep -q "v2 (.*) is the programmer v1 (.*) already named; it is used once" err.txt ||
  fail "no word of the repeat: $(cat err.txt)"

# A USB address named twice is one unit (none is attached here: it is
# listed once, as not answering).
$CLI --programmer usb:9-9.9 --programmer usb:9-9.9 programmers --json > out.txt 2> err.txt
[ "$(grep -o '"address":' out.txt | wc -l)" = 1 ] ||
  fail "usb:9-9.9 listed twice: $(cat out.txt err.txt)"

# Two commands on one virtual programmer at once: the second finds it busy,
# as a USB interface another program holds, and the first one's program stays.
DRUMLO_VIRTUAL_PACE=0.03 $CLI $v add --device ATtiny85 --flash plain.hex --description First \
  > first.txt 2>&1 &
first=$!
# Wait until it holds the state file (its lock shows in /proc/locks; a probe
# that took the lock itself could make the first command find it busy).
for _ in $(seq 200); do
  if [ -e unit.bin.lock ] && grep -q ":$(stat -c %i unit.bin.lock) " /proc/locks; then break; fi
  sleep 0.02
done
$CLI $v add --device ATtiny85 --flash plain.hex --description Second > out.txt 2> err.txt &&
  fail "a second add on a busy programmer succeeded: $(cat out.txt)"
grep -q "the USB interface is held by another program" err.txt || fail "busy: $(cat err.txt)"
wait $first || fail "the first add failed: $(cat first.txt)"
[ "$(slots)" = First ] ||
  fail "programs after two adds at once: $($CLI $v list)"
echo ok
