#!/usr/bin/env bash
# Start-up time of drumlo (process start to main window shown, list read from
# a virtual 8-way holding 8 programs) against a minimal Qt widget program
# shown the same way; median of RUNS runs each, offscreen.
#   bench/compare_startup.sh [BUILD] [RUNS]
# DRUMLO_BENCH_QUICK=1: one run each (a check that it runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-15}
[ "${DRUMLO_BENCH_QUICK:-0}" != 0 ] && runs=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/drumlo_storage_prepare" 8way-v2 "$work/8way.bin" 8
export QT_QPA_PLATFORM=offscreen DRUMLO_DATA_DIR="$work/data" DRUMLO_BENCH_QUIT_WHEN_SHOWN=1
python3 - "$runs" "$build/bin/drumlo" "$work/8way.bin" "$build/bin/drumlo_qt_floor" <<'PY'
import statistics, subprocess, sys, time
runs, drumlo, state, floor = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def median(cmd):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t)
    return statistics.median(times)
d = median([drumlo, "--programmer", "virtual:8way-v2:" + state])
f = median([floor])
print(f"drumlo {d*1000:.0f} ms, Qt floor {f*1000:.0f} ms, ratio {d/f:.2f} (median of {runs})")
PY
