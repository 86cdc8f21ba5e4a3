#!/usr/bin/env bash
# Batch load: one 8-way PRG loaded into 4 virtual 8-way programmers at once
# (drumlo-cli load --each) against the same load into one of them. The
# virtual programmers also wait a PACE share of their real pauses in real
# time (DataFlash page writes and erases), which is what overlaps when units
# run in parallel.   bench/compare_batch.sh [BUILD] [PACE]
# DRUMLO_BENCH_QUICK=1: two programs, no real pauses (a check that it runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
pace=${2:-0.02}
programs=8
if [ "${DRUMLO_BENCH_QUICK:-0}" != 0 ]; then
  pace=0
  programs=2
fi
cli=$build/bin/drumlo-cli
[ -x "$cli" ] || { echo "drumlo-cli not found at $cli; build first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export DRUMLO_DATA_DIR="$work/data"
printf ':100000000C9434000C9446000C9446000C9446006A\n:00000001FF\n' > blink.hex
for d in $(seq "$programs"); do
  "$cli" --programmer "virtual:8way-v2:src.bin" add --device ATtiny85 --flash blink.hex \
    --description "P$d" > /dev/null
done
"$cli" --programmer "virtual:8way-v2:src.bin" copy unit.prg --yes --password-file /dev/null \
  > /dev/null 2>&1
export DRUMLO_VIRTUAL_PACE=$pace
run() {  # prints the wall seconds of one batch load into the given state files
  local args=()
  for f in "$@"; do rm -f "$f"; args+=(--programmer "virtual:8way-v2:$f"); done
  local t0 t1
  t0=$(date +%s.%N)
  "$cli" "${args[@]}" load unit.prg --each --yes > batch.txt
  t1=$(date +%s.%N)
  python3 -c "print(f'{$t1 - $t0:.2f}')"
}
one=$(run a.bin)
four=$(run a.bin b.bin c.bin d.bin)
python3 -c "print(f'batch load of one 8-way PRG ($programs programs), pace $pace: 1 unit {$one} s, 4 units {$four} s, ratio {$four / max($one, 0.01):.2f}')"
