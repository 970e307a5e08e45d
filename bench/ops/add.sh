#!/bin/sh
# Adding a folder through the program's add sequence (folder walk, options window, one engine
# run, the new archive listed into the main window) against the engine driver alone walking the
# same folder (kxzip -6 -r). The two take turns; best of ROUNDS each.
#   bench/ops/add.sh [BUILD_DIR] [FOLDER] [ROUNDS]
set -e
build=${1:-build}
folder=${2:-/usr/include}
rounds=${3:-3}
work=${TMPDIR:-/tmp}/kestrix-bench-add
mkdir -p "$work"
python3 - "$build" "$folder" "$work" "$rounds" <<'PY'
import os, re, subprocess, sys, time
build, folder, work, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
ours, engine = [], []
for _ in range(rounds):
    a = os.path.join(work, "engine.zip")
    if os.path.exists(a):
        os.remove(a)
    t = time.perf_counter()
    subprocess.run([os.path.join(build, "bin/kxzip"), "-6", "-r", "-q", a, folder], check=True)
    engine.append((time.perf_counter() - t) * 1000)
    b = os.path.join(work, "ours.zip")
    if os.path.exists(b):
        os.remove(b)
    out = subprocess.run([os.path.join(build, "bin/bench_add"), folder, b], env=env,
                         capture_output=True, text=True, check=True).stdout
    ours.append(float(re.search(r"ms=([\d.]+)", out).group(1)))
    subprocess.run(["unzip", "-tq", b], stdout=subprocess.DEVNULL, check=True)
print(out.strip())
print("add sequence: %.0f ms; engine driver alone: %.0f ms; ratio %.2f" %
      (min(ours), min(engine), min(ours) / min(engine)))
PY
