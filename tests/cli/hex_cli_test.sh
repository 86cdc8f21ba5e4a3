#!/usr/bin/env bash
# drumlo-cli hex info / hex convert end to end, on files written by the AVR
# tool chain's own converter.
set -u
cli=$1
objcopy=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() {  # check NAME COMMAND...: the command must succeed
    if "${@:2}" >"$work/out" 2>"$work/err"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $1"
        cat "$work/out" "$work/err"
    fi
}

expect_exit() {  # expect_exit NAME CODE PATTERN COMMAND...: exit code and stderr text
    local name=$1 code=$2 pattern=$3
    shift 3
    "$@" >"$work/out" 2>"$work/err"
    local rc=$?
    if [ "$rc" -eq "$code" ] && grep -q -- "$pattern" "$work/err" "$work/out"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name (exit $rc, wanted $code and '$pattern')"
        cat "$work/out" "$work/err"
    fi
}

# A 200 KB image with a gap, as a user's firmware might look.
head -c 100000 /dev/urandom >"$work/a.bin"
head -c 1000 /dev/zero | tr '\0' '\377' >>"$work/a.bin"
head -c 99000 /dev/urandom >>"$work/a.bin"
printf '\001' >>"$work/a.bin"  # ends in a byte that is not erased

if [ -n "$objcopy" ]; then
    "$objcopy" -I binary -O ihex "$work/a.bin" "$work/a.hex"
    "$objcopy" -I binary -O srec "$work/a.bin" "$work/a.srec"
    "$objcopy" -I binary -O srec --srec-forceS3 "$work/a.bin" "$work/a3.srec"
    for f in a.hex a.srec a3.srec; do
        check "convert $f to binary" "$cli" hex convert "$work/$f" "$work/$f.bin" --to binary --size 200001
        check "$f round trip" cmp "$work/a.bin" "$work/$f.bin"
    done
    # And the other way: what drumlo writes, the tool chain reads.
    check "binary to intel" "$cli" hex convert "$work/a.bin" "$work/d.hex" --to intel
    "$objcopy" -I ihex -O binary --gap-fill 0xFF "$work/d.hex" "$work/d.bin"
    check "objcopy reads drumlo's Intel HEX" cmp "$work/a.bin" "$work/d.bin"
    check "binary to srec" "$cli" hex convert "$work/a.bin" "$work/d.s" --to motorola
    "$objcopy" -I srec -O binary --gap-fill 0xFF "$work/d.s" "$work/d2.bin"
    check "objcopy reads drumlo's S-records" cmp "$work/a.bin" "$work/d2.bin"
else
    echo "avr-objcopy not found: tool chain files not tested"
fi

check "info text" "$cli" hex info "$work/a.bin"
grep -q 'format: *12 (Binary File)' "$work/out" || { echo "FAIL: info names binary"; failed=$((failed + 1)); }
printf ':0300300002337A1E\r\n:00000001FF\r\n' >"$work/s.hex"
check "info json" "$cli" hex info "$work/s.hex" --json
grep -q '"format":{"id":1,"name":"Intel Intellex 8/MDS"},"imageSize":16777216,"usedBytes":51,"programmedBytes":3,"lowest":48,"highest":50' "$work/out" ||
    { echo "FAIL: info json fields"; cat "$work/out"; failed=$((failed + 1)); }
# A file name that is not UTF-8 (Latin-1 "\xe9") still gives valid JSON, with
# U+FFFD where the byte was.
cp "$work/s.hex" "$work/caf"$'\xe9'".hex"
check "info json, name not UTF-8" "$cli" hex info "$work/caf"$'\xe9'".hex" --json
python3 -c 'import json, sys; f = json.load(open(sys.argv[1], encoding="utf-8"))["file"]; sys.exit(not f.endswith("caf\ufffd.hex"))' "$work/out" ||
    { echo "FAIL: info json with a name that is not UTF-8"; cat "$work/out"; failed=$((failed + 1)); }

expect_exit "missing file" 1 "missing.hex" "$cli" hex info "$work/missing.hex"
expect_exit "image too small" 1 "address beyond the image" "$cli" hex convert "$work/a.bin" "$work/x.hex" --to intel --size 1K
expect_exit "hex beyond image" 1 "address beyond the image" "$cli" hex convert "$work/s.hex" "$work/x.bin" --to binary --size 16
expect_exit "unknown format" 2 "--to" "$cli" hex convert "$work/s.hex" "$work/x" --to pdf
expect_exit "bad size" 2 "size" "$cli" hex info "$work/s.hex" --size lots
expect_exit "no subcommand" 2 "" "$cli" hex
check "help" "$cli" hex convert --help
grep -q -- '--to' "$work/out" || { echo "FAIL: help text"; failed=$((failed + 1)); }
# No command is a wrong command line: the help goes to stderr, exit 2.
expect_exit "no arguments prints help" 2 "" "$cli"
grep -q 'hex' "$work/err" || { echo "FAIL: bare help"; failed=$((failed + 1)); }
check "version" "$cli" --version
grep -q '^drumlo-cli [0-9]' "$work/out" || { echo "FAIL: version line"; failed=$((failed + 1)); }
grep -q 'Keyfob V3: firmware \$20' "$work/out" || { echo "FAIL: catalogue versions"; failed=$((failed + 1)); }
# Options of the dry run alone, or out of their range, are refused before
# anything is read or written.
for args in "add --out x.hex" "add --json" "add --dry-run" "add --v3 --dry-run --out x.hex" \
            "add --dry-run --type 7 --out x.hex" \
            "add --dry-run --type 3 --out x.hex --device ATtiny85 --vcc 999"; do
    expect_exit "$args" 2 "" "$cli" $args
done

check "binary output has exactly --size bytes" "$cli" hex convert "$work/s.hex" "$work/s.bin" --to binary --size 64
[ "$(stat -c %s "$work/s.bin")" = 64 ] || { echo "FAIL: binary size"; failed=$((failed + 1)); }
expect_exit "tek cannot hold high data" 1 "0xFFFF" "$cli" hex convert "$work/a.bin" "$work/a.tek" --to tek
[ ! -e "$work/a.tek" ] || { echo "FAIL: partial tek file left"; failed=$((failed + 1)); }

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
