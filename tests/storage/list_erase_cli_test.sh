#!/bin/bash
# drumlo-cli list and erase against virtual programmers with stored programs:
# every kind, the JSON form, the list states, the erase question and methods.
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

# Every kind lists exactly what was stored, and erase empties it. The first
# keyfob has no erase (a new program replaces its header): erase refuses.
declare -A stored=([single-v1]=1 [single-v2]=1 [single-v3]=1 [keyfob]=1 [keyfob-v3]=1
                   [8way-v1]=3 [8way-v2]=8 [8way-v3]=2 [portable]=5 [portable-v3]=31)
for kind in "${!stored[@]}"; do
    state="$dir/$kind.state"
    "$prepare" "$kind" "$state" "${stored[$kind]}" || { echo "FAIL: prepare $kind"; fail=1; continue; }
    out=$("$cli" --programmer "virtual:$kind:$state" list --json); rc=$?
    check "$kind list exit" 0 "$rc"
    check "$kind slots" "${stored[$kind]}" "$(slots "$out")"
    contains "$kind first" '"slot":1,"description":"Program 1","displayStr":"001 Program 1","filename":"prog1.hex","device":"ATmega328/A/P/PA","locked":false,"emptySlot":false,"thisaddr":0' "$out"
    out=$("$cli" --programmer "virtual:$kind:$state" erase --yes 2>"$dir/erase.err"); rc=$?
    if [[ $kind == keyfob ]]; then
        check "$kind erase exit" 1 "$rc"
        contains "$kind erase refused" "This keyfob cannot be erased" "$(cat "$dir/erase.err")"
    else
        check "$kind erase exit" 0 "$rc"
        check "$kind erase text" "Programmer Erased" "$out"
    fi
    out=$("$cli" --programmer "virtual:$kind:$state" list --json)
    if [[ $kind == keyfob ]]; then
        check "$kind after erase" 1 "$(slots "$out")"
    else
        check "$kind after erase" 0 "$(slots "$out")"
        contains "$kind empty state" '"state":"Empty","empty":true' "$out"
    fi
done

# The text form and the states of the list view.
state="$dir/8way.state"
"$prepare" 8way-v1 "$state" 8
out=$("$cli" --programmer "virtual:8way-v1:$state" list)
contains "full text" "State: Programmer is full" "$out"
contains "row" "008   Program 8                     prog8.hex             ATmega328/A/P/PA  no" "$out"
check "rows" 8 "$(grep -c '^00[1-8]   Program' <<<"$out")"

state="$dir/8way-lock.state"
"$prepare" 8way-v1 "$state" 3 lock empty=2
out=$("$cli" --programmer "virtual:8way-v1:$state" list)
contains "locked state" "State: 3 of 8 slots used and Locked" "$out"
contains "empty slot row" "002   Empty" "$out"
contains "locked row" "prog3.hex             ATmega328/A/P/PA  yes" "$out"
out=$("$cli" --programmer "virtual:8way-v1:$state" list --json)
contains "json addresses" '"thisaddr":512,"nextAddr":1024,"blockSize":512,"header":"0004' "$out"
header=$(grep -o '"header":"[0-9A-F]*"' <<<"$out" | head -1 | cut -d'"' -f4)
check "header is 240 bytes" 480 "${#header}"

state="$dir/single.state"
"$prepare" single-v2 "$state" 1 lock
out=$("$cli" --programmer "virtual:single-v2:$state" list)
contains "single locked" "State: Loaded and Locked" "$out"

state="$dir/fob.state"
"$prepare" keyfob "$state" 1 lock
out=$("$cli" --programmer "virtual:keyfob:$state" list)
contains "keyfob old program" "Programmer loaded with old software version." "$out"
contains "keyfob not locked" "State: Loaded" "$out"

state="$dir/updi.state"
"$prepare" portable "$state" 2 updi
out=$("$cli" --programmer "virtual:portable:$state" list --json)
contains "updi device" '"device":"ATmega4809"' "$out"

out=$("$cli" --programmer virtual:portable list)
contains "erased programmer" "State: Empty" "$out"

# Erase asks first; without a terminal the answer is no and nothing changes.
state="$dir/ask.state"
"$prepare" portable "$state" 2
err=$("$cli" --programmer "virtual:portable:$state" erase 2>&1 >/dev/null </dev/null); rc=$?
check "refused erase exit" 1 "$rc"
contains "question" "Are you sure you want to erase ALL programs?" "$err"
check "still there" 2 "$(slots "$("$cli" --programmer "virtual:portable:$state" list --json)")"
"$prepare" single-v1 "$dir/ask1.state" 1
err=$("$cli" --programmer "virtual:single-v1:$dir/ask1.state" erase 2>&1 >/dev/null </dev/null)
contains "single question" "Are you sure you want to erase programmer?" "$err"

# A chain whose next-slot address cannot be right ends the list at that slot
# with a message; nothing is written behind it, and Erase Unit is named.
cat > "$dir/blink.hex" <<'HEX'
:100000000C9434000C9446000C9446000C9446006A
:00000001FF
HEX
# kind, slot count, damage, programs listed, words of the message
while read -r kind count damage listed words; do
    state="$dir/chain-$kind-$damage.state"
    "$prepare" "$kind" "$state" "$count" "$damage" || { echo "FAIL: prepare $damage"; fail=1; continue; }
    cp "$state" "$state.before"
    out=$("$cli" --programmer "virtual:$kind:$state" list --json 2>"$dir/chain.err"); rc=$?
    check "$kind $damage list exit" 0 "$rc"
    check "$kind $damage listed" "$listed" "$(slots "$out")"
    contains "$kind $damage message" "${words//_/ }" "$(cat "$dir/chain.err")"
    contains "$kind $damage erase unit" "needs Erase Unit" "$(cat "$dir/chain.err")"
    "$cli" --programmer "virtual:$kind:$state" add --device ATmega328/A/P/PA --flash "$dir/blink.hex" \
        --description New --yes >/dev/null 2>"$dir/chain.err"; rc=$?
    check "$kind $damage add refused" 1 "$rc"
    contains "$kind $damage add message" "needs Erase Unit" "$(cat "$dir/chain.err")"
    "$cli" --programmer "virtual:$kind:$state" delete 1 --yes >/dev/null 2>&1; rc=$?
    check "$kind $damage delete refused" 1 "$rc"
    cmp -s "$state" "$state.before" || { echo "FAIL: $kind $damage: the programmer was written"; fail=1; }
done <<'CASES'
8way-v2 3 next=1:1025 0 Slot_1:_the_next-slot_address_1025_is_not_on_a_slot_boundary
8way-v2 3 next=2:9000 1 Slot_2:_the_next-slot_address_9000_lies_outside_the_storage
8way-v1 3 next=2:0 1 Slot_2:_the_next-slot_address_0_does_not_lie_behind_the_slot
portable 3 next=3:40000 2 Slot_3:_the_next-slot_address_40000_lies_outside_the_storage
CASES

# The first keyfob's header that does not balance is not listed; the keyfob
# has no erase, so a new program replaces it.
state="$dir/keyfob-unbalanced.state"
"$prepare" keyfob "$state" 1 unbalanced=1
out=$("$cli" --programmer "virtual:keyfob:$state" list --json 2>"$dir/chain.err"); rc=$?
check "keyfob unbalanced list exit" 0 "$rc"
check "keyfob unbalanced listed" 0 "$(slots "$out")"
contains "keyfob unbalanced message" "Slot 1: the stored header's checksum is wrong" "$(cat "$dir/chain.err")"
contains "keyfob unbalanced advice" "A new program written to the keyfob replaces it" "$(cat "$dir/chain.err")"
"$cli" --programmer "virtual:keyfob:$state" add --device ATmega328/A/P/PA --flash "$dir/blink.hex" \
    --description New --yes >/dev/null 2>"$dir/chain.err"; rc=$?
check "keyfob unbalanced add" 0 "$rc"
check "keyfob replaced" 1 "$(slots "$("$cli" --programmer "virtual:keyfob:$state" list --json)")"

# Failures.
err=$("$cli" --programmer "virtual:8way-v2,c-no-star" list 2>&1 >/dev/null); rc=$?
check "no star exit" 1 "$rc"
contains "no star text" "Communication Failure" "$err"
"$cli" --programmer "virtual:portable,fw=0x20" list >/dev/null 2>&1; rc=$?
check "update needed exit" 3 "$rc"
"$cli" --programmer "virtual:8way-v1,no-isp" erase --yes >/dev/null 2>&1; rc=$?
check "no programmer exit" 1 "$rc"
"$cli" --programmer "virtual:nokind" list >/dev/null 2>&1; rc=$?
check "bad kind exit" 2 "$rc"
exit $fail
