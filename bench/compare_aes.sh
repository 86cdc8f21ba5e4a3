#!/usr/bin/env bash
# AES-256-CTR throughput of drumlo's cipher code next to `openssl speed`, in
# one run, plus the PRG file and whole-programmer figures.
#   bench/compare_aes.sh [build dir]   (default build)
# DRUMLO_BENCH_QUICK=1: small cases and one second of openssl (a check that it runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build}/bin/drumlo_whole_unit_figures
[ -x "$bin" ] || { echo "$bin not found; build first"; exit 1; }
command -v openssl >/dev/null || { echo "openssl not found (package openssl)"; exit 1; }

echo "== drumlo"
"$bin" aes
echo "== openssl speed -evp aes-256-ctr (16 KiB blocks)"
seconds=2
[ "${DRUMLO_BENCH_QUICK:-0}" != 0 ] && seconds=1
openssl speed -evp aes-256-ctr -seconds "$seconds" -bytes 16384 2>/dev/null | tail -1 |
    awk '{ printf "AES-256-CTR, 16 KiB blocks: %.0f MB/s\n", $2 / 1000 }'
echo "== PRG files (8 MiB portable image)"
"$bin" files
echo "== Copy Unit and Load Unit, every slot full (virtual clock)"
"$bin" units
