#!/bin/sh
# Opening a 100,000-entry archive: the program's count pre-pass plus listing into the main list
# (real main window, offscreen) against `unzip -l` listing the same archive, side by side: the
# two are run in turns, and the best of each is compared.
#   bench/listing/run.sh [BUILD_DIR] [ENTRIES] [ROUNDS]
set -e
build=${1:-build}
entries=${2:-100000}
rounds=${3:-5}
work=${TMPDIR:-/tmp}/kestrix-bench-listing
mkdir -p "$work"
archive="$work/entries-$entries.zip"
if [ ! -f "$archive" ]; then
  python3 - "$archive" "$entries" <<'PY'
import sys, zipfile
path, n = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(n):
        info = zipfile.ZipInfo("dir%03d/sub%02d/file%06d.txt" % (i // 1000, i % 7, i),
                               date_time=(2020, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, b"entry %d\n" % i)
PY
fi
python3 - "$build/bin/bench_listing" "$archive" "$rounds" <<'PY'
import os, re, resource, subprocess, sys, time
bench, archive, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
peer, peer_cpu, ours, ours_cpu, rss = [], [], [], [], 0.0
def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (u.ru_utime + u.ru_stime) * 1000
for _ in range(rounds):
    c = children_cpu()
    t = time.perf_counter()
    subprocess.run(["unzip", "-l", archive], stdout=subprocess.DEVNULL, check=True)
    peer.append((time.perf_counter() - t) * 1000)
    peer_cpu.append(children_cpu() - c)
    out = subprocess.run([bench, archive, "3"], env=env, capture_output=True, text=True,
                         check=True).stdout
    m = re.search(r"rows=(\d+) best_ms=([\d.]+) median_ms=([\d.]+) best_cpu_ms=([\d.]+) "
                  r"peak_rss_mb=([\d.]+)", out)
    rows = int(m.group(1))
    ours.append(float(m.group(2)))
    ours_cpu.append(float(m.group(4)))
    rss = max(rss, float(m.group(5)))
med = lambda v: sorted(v)[len(v) // 2]
print("entries=%d" % rows)
print("unzip -l          wall best %.0f ms, median %.0f ms; processor best %.0f ms"
      % (min(peer), med(peer), min(peer_cpu)))
print("kestrix listing   wall best %.0f ms, median %.0f ms; processor best %.0f ms"
      % (min(ours), med(ours), min(ours_cpu)))
print("ratio             wall (best) %.2f; processor (best) %.2f"
      % (min(ours) / min(peer), min(ours_cpu) / min(peer_cpu)))
print("peak memory       %.0f MB" % rss)
PY
