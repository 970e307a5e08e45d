#!/bin/sh
# Opening a folder of 10,000 and of 100,000 files in the add-files browser (real window,
# offscreen) against `ls -l` on the same folder: five runs of each, medians compared.
#   bench/addfiles/run.sh [BUILD_DIR] [ROUNDS]
set -e
build=${1:-build}
rounds=${2:-5}
work=${TMPDIR:-/tmp}/kestrix-bench-addfiles
for n in 10000 100000; do
  dir="$work/files-$n"
  if [ ! -f "$work/made-$n" ]; then
    mkdir -p "$dir"
    python3 - "$dir" "$n" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(os.path.join(d, "file%06d.%s" % (i, ("txt", "zip", "png", "c")[i % 4])), "wb") as f:
        f.write(b"x" * (i % 3000))
PY
    touch "$work/made-$n"
  fi
  python3 - "$build/bin/bench_addfiles" "$dir" "$rounds" <<'PY'
import os, re, subprocess, sys, time
bench, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
peer = []
for _ in range(rounds):
    t = time.perf_counter()
    subprocess.run(["ls", "-l", folder], stdout=subprocess.DEVNULL, check=True)
    peer.append((time.perf_counter() - t) * 1000)
out = subprocess.run([bench, folder, str(rounds)], env=env, capture_output=True, text=True,
                     check=True).stdout
m = re.search(r"items=(\d+) best_ms=([\d.]+) median_ms=([\d.]+) first_screen_rows=(\d+) "
              r"peak_rss_mb=([\d.]+)", out)
med = lambda v: sorted(v)[len(v) // 2]
print("folder            %s (%s items listed)" % (folder, m.group(1)))
print("ls -l             median %.0f ms, best %.0f ms" % (med(peer), min(peer)))
print("kestrix browser   median %.0f ms, best %.0f ms; details fetched for %s rows; %.0f MB"
      % (float(m.group(3)), float(m.group(2)), m.group(4), float(m.group(5))))
print("ratio (medians)   %.2f" % (float(m.group(3)) / med(peer)))
PY
done
