#!/bin/sh
# Extraction the program's way against the engine driver, side by side, in turns:
#  - every entry through BeginningExtract (real main window offscreen: callbacks, gauge,
#    repaints, message memo) against kxunzip_bench extract (quiet, no lines printed), and against
#    one engine call with the program's options whose printed lines are dropped, on the source
#    tree and on the 100,000 tiny files;
#  - N rows selected in the main list, one engine run per row, against one engine call naming
#    the same N entries, on the 100,000 tiny files.
# The best of the rounds is compared, for wall time and for processor time (all threads).
#   bench/extract/run.sh [BUILD_DIR] [ROUNDS] [N]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
rounds=${2:-3}
rows=${3:-1000}
work=${TMPDIR:-/tmp}/kestrix-bench-extract
mkdir -p "$work"
CORPORA="src tiny" sh "$here/../corpus.sh" "$work" >/dev/null
python3 - "$build/bin" "$work" "$rounds" "$rows" <<'PY'
import os, re, resource, shutil, subprocess, sys, time
bindir, work, rounds, rows = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
out = os.path.join(work, "out")
def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime
def driver(archive):
    shutil.rmtree(out, ignore_errors=True)
    c, t = children_cpu(), time.perf_counter()
    subprocess.run([os.path.join(bindir, "kxunzip_bench"), "extract", archive, out],
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t, children_cpu() - c
def program(mode, archive, *extra):
    shutil.rmtree(out, ignore_errors=True)
    text = subprocess.run([os.path.join(bindir, "bench_extract"), mode, archive, out, *extra],
                          env=env, capture_output=True, text=True, check=True).stdout
    m = re.search(r" ([\d.]+) cpu=([\d.]+) runs=(\d+)", text)
    return float(m.group(1)), float(m.group(2))
def report(title, a_name, a, b_name, b):
    aw, ac = min(x[0] for x in a), min(x[1] for x in a)
    bw, bc = min(x[0] for x in b), min(x[1] for x in b)
    print(title)
    print("  %-34s wall %.2f s, processor %.2f s" % (a_name, aw, ac))
    print("  %-34s wall %.2f s, processor %.2f s" % (b_name, bw, bc))
    print("  ratio                              wall %.2f, processor %.2f" % (bw / aw, bc / ac))
for corpus in ("src", "tiny"):
    archive = os.path.join(work, corpus + ".zip")
    d, e, p = [], [], []
    for _ in range(rounds):
        d.append(driver(archive))
        e.append(program("plain", archive))
        p.append(program("all", archive))
    report("extract all, %s.zip" % corpus, "engine driver", d, "BeginningExtract (all files)", p)
    report("extract all, %s.zip" % corpus, "one call, the program's options", e,
           "BeginningExtract (all files)", p)
archive = os.path.join(work, "tiny.zip")
one, many = [], []
for _ in range(rounds):
    one.append(program("names", archive, rows))
    many.append(program("selected", archive, rows))
report("%s selected rows of tiny.zip" % rows, "one engine call naming them", one,
       "BeginningExtract (one run per row)", many)
shutil.rmtree(out, ignore_errors=True)
PY
