#!/usr/bin/env bash
# Times drumlo-cli's hex conversion against avr-objcopy on the same 8 MiB
# random image, in both directions, and prints the ratios.
#   bench/compare_hex.sh [path/to/drumlo-cli]   (default build/bin/drumlo-cli)
# DRUMLO_BENCH_QUICK=1: a 256 KiB image, one run each (a check that it runs).
# Both tools run alternately in one run. Wall time is the median; CPU time
# (user + system) is the median too and is the steadier figure on a busy
# machine. Peak memory is the largest resident set seen.
# Each run writes a new output file (the previous one is removed outside the
# timing). The lines marked "replacing" time the same runs over an existing
# output: drumlo writes a new file and renames it over the old one, which
# ext4 flushes ahead of the rename so that a power cut cannot leave an empty
# file; avr-objcopy deletes the old file first and writes in its place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/bin/drumlo-cli}
objcopy=$(command -v avr-objcopy) || { echo "avr-objcopy not found (package binutils-avr)"; exit 1; }
[ -x "$cli" ] || { echo "drumlo-cli not found at $cli; build first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size=$((8 * 1024 * 1024))
runs=${RUNS:-9}
if [ "${DRUMLO_BENCH_QUICK:-0}" != 0 ]; then
  size=$((256 * 1024))
  runs=1
fi
head -c "$size" /dev/urandom >"$work/img.bin"
"$objcopy" -I binary -O ihex "$work/img.bin" "$work/img.hex"

python3 - "$cli" "$objcopy" "$work" "$size" "$runs" <<'PY'
import os, resource, statistics, subprocess, sys, time

cli, objcopy, work, size, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
text_size = os.path.getsize(f"{work}/img.hex")

def run_once(cmd, out, fresh):
    if fresh and os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    return wall, ru.ru_utime + ru.ru_stime

def measure(a, b, fresh=True):
    ra, rb = [], []
    for _ in range(runs):  # alternate so both see the same machine
        ra.append(run_once(a, a[4], fresh))
        rb.append(run_once(b, b[-1], fresh))
    def summary(r):
        return (statistics.median(x[0] for x in r), statistics.median(x[1] for x in r))
    return summary(ra), summary(rb)

def same(x, y):
    with open(x, "rb") as f, open(y, "rb") as g:
        return f.read() == g.read()

print(f"{size >> 10} KiB random image, Intel HEX text {text_size} bytes, median of {runs} runs each")
print(f"{'':22} {'drumlo wall/cpu':>20} {'avr-objcopy wall/cpu':>22} {'speed-up wall/cpu':>18} {'drumlo peak memory':>30}")
limit_kib = 4 * (size + text_size) / 1024

def peak_kib(cmd):
    # A child forked from Python reports Python's own resident set as its
    # peak when that is larger, so the peak comes from GNU time, whose child
    # starts small.
    if not os.path.exists("/usr/bin/time"):
        return None
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])

def report(name, d, o, cmd):
    peak = peak_kib(cmd)
    memory = (f"{peak:9d} KiB = {peak/limit_kib*4:4.2f}x (image+text)" if peak is not None
              else "     (no /usr/bin/time)")
    print(f"{name:22} {d[0]*1000:8.1f} /{d[1]*1000:6.1f} ms {o[0]*1000:9.1f} /{o[1]*1000:6.1f} ms "
          f"{o[0]/d[0]:8.1f}x /{o[1]/d[1]:4.1f}x {memory}")

to_binary = ([cli, "hex", "convert", f"{work}/img.hex", f"{work}/d.bin", "--to", "binary", "--size", str(size)],
             [objcopy, "-I", "ihex", "-O", "binary", f"{work}/img.hex", f"{work}/o.bin"])
to_hex = ([cli, "hex", "convert", f"{work}/img.bin", f"{work}/d.hex", "--to", "intel", "--size", str(size)],
          [objcopy, "-I", "binary", "-O", "ihex", f"{work}/img.bin", f"{work}/o.hex"])

d, o = measure(*to_binary)
if not same(f"{work}/d.bin", f"{work}/o.bin"):
    sys.exit("outputs differ (Intel HEX -> binary)")
report("Intel HEX -> binary", d, o, to_binary[0])

d, o = measure(*to_hex)
subprocess.run([objcopy, "-I", "ihex", "-O", "binary", "--gap-fill", "0xFF", "--pad-to", str(size),
                f"{work}/d.hex", f"{work}/back.bin"], check=True)
if not same(f"{work}/back.bin", f"{work}/img.bin"):
    sys.exit("drumlo's Intel HEX does not read back")
report("binary -> Intel HEX", d, o, to_hex[0])

report("  replacing", *measure(*to_binary, fresh=False), to_binary[0])
report("  replacing", *measure(*to_hex, fresh=False), to_hex[0])
PY
