#!/bin/sh
# Deleting from a 10,000-entry, ~150 MB archive through the program's delete command (real main
# window, offscreen): 39 rows (one engine run and one rewrite per row) against 39 times `cp` of
# the archive, and 40 rows (one run and a relisting) against one `zip -d` of the same 40 names.
# Each round works on fresh copies; the best round of each is compared.
#   bench/ops/run.sh [BUILD_DIR] [ROUNDS]
set -e
build=${1:-build}
rounds=${2:-3}
work=${TMPDIR:-/tmp}/kestrix-bench-ops
mkdir -p "$work"
archive="$work/entries-10000.zip"
if [ ! -f "$archive" ]; then
  python3 - "$archive" <<'PY'
import os, random, sys, zipfile
random.seed(7)
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(10000):
        data = os.urandom(7500) + bytes(random.choice(b"abcdefgh ") for _ in range(7500))
        z.writestr("dir%02d/file%05d.bin" % (i // 400, i), data, zipfile.ZIP_STORED)
PY
fi
python3 - "$build/bin/bench_delete" "$archive" "$work" "$rounds" <<'PY'
import os, re, shutil, subprocess, sys, time, zipfile
bench, archive, work, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
names = zipfile.ZipFile(archive).namelist()
copy = os.path.join(work, "copy.zip")
def ours(count):
    shutil.copyfile(archive, copy)
    out = subprocess.run([bench, copy, str(count)], env=env, capture_output=True, text=True,
                         check=True).stdout
    rows = re.search(r"rows_before=(\d+) rows_after=(\d+) ms=([\d.]+)", out)
    assert int(rows.group(1)) - int(rows.group(2)) == count, out
    subprocess.run(["unzip", "-tq", copy], stdout=subprocess.DEVNULL, check=True)
    return float(rows.group(3))
def cp39():
    t = time.perf_counter()
    for _ in range(39):
        subprocess.run(["cp", archive, copy], check=True)
    return (time.perf_counter() - t) * 1000
def zipd40():
    shutil.copyfile(archive, copy)
    chosen = [names[i * len(names) // 40] for i in range(40)]
    t = time.perf_counter()
    subprocess.run(["zip", "-qd", copy] + chosen, check=True)
    return (time.perf_counter() - t) * 1000
best = {"ours39": [], "cp39": [], "ours40": [], "zipd40": []}
for _ in range(rounds):
    best["cp39"].append(cp39())
    best["ours39"].append(ours(39))
    best["zipd40"].append(zipd40())
    best["ours40"].append(ours(40))
b = {k: min(v) for k, v in best.items()}
print("archive: %.0f MB, %d entries" % (os.path.getsize(archive) / 1e6, len(names)))
print("39 rows one by one: %.0f ms; 39 x cp: %.0f ms; ratio %.2f" %
      (b["ours39"], b["cp39"], b["ours39"] / b["cp39"]))
print("40 rows in one run + relisting: %.0f ms; zip -d of the 40 names: %.0f ms; ratio %.2f" %
      (b["ours40"], b["zipd40"], b["ours40"] / b["zipd40"]))
PY
