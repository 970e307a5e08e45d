#!/bin/sh
# Context-menu requests run the way the program runs them (bench_contextmenu: the whole program
# from its command line, offscreen, the folder window and the add options answered by script)
# against the engine drivers alone on the same work, whole processes timed from outside:
#   extract src.zip              bench_contextmenu extract   vs  kxunzip_bench extract
#   add the source tree (new)    bench_contextmenu add       vs  kxzip -6 -r -D (the program's
#                                                                default level; the program
#                                                                adds files only, no folder
#                                                                entries)
# The two commands of a row take turns, run by run; medians of RUNS, wall and processor time.
# A third command gives the part of the program's time that does not depend on the work: its
# start to first paint with no archive (bench_startup), timed the same way.
#   bench/contextmenu/run.sh [BUILD_DIR] [RUNS]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
WORK=$HERE/../work
CORPORA=src "$HERE/../corpus.sh" "$WORK" > /dev/null
WORK=$(cd "$WORK" && pwd)
OUT=$(mktemp -d "${TMPDIR:-/tmp}/kxcontextmenu.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
# One registry and one set of program folders for every run, as on an installed machine.
export KESTRIX_WINDIR=$OUT/win KESTRIX_SYSDIR=$OUT/sys KESTRIX_REGISTRY=$OUT/registry.sqlite
"$BUILD/bin/bench_startup" --prepare
QT_QPA_PLATFORM=offscreen python3 - "$BUILD/bin" "$WORK" "$OUT" "$RUNS" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
bindir, work, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime
def timed(prepare, command):
    prepare()
    c, t = cpu(), time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t, cpu() - c
def fresh_folder():
    shutil.rmtree(os.path.join(out, "x"), ignore_errors=True)
def no_archive():
    if os.path.exists(os.path.join(out, "a.zip")):
        os.remove(os.path.join(out, "a.zip"))
archive, target, tree = os.path.join(work, "src.zip"), os.path.join(out, "x"), os.path.join(work, "src")
rows = [
    ("extract src.zip",
     (fresh_folder, [os.path.join(bindir, "kxunzip_bench"), "extract", archive, target]),
     (fresh_folder, [os.path.join(bindir, "bench_contextmenu"), "extract", archive, target])),
    ("add the source tree to a new archive",
     (no_archive, [os.path.join(bindir, "kxzip"), "-6", "-r", "-D", "-q",
                   os.path.join(out, "a.zip"), tree]),
     (no_archive, [os.path.join(bindir, "bench_contextmenu"), "add", os.path.join(out, "a.zip"),
                   tree])),
]
def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])
print("load before: %s, cores: %d" % (load(), os.cpu_count()))
bare = [timed(lambda: None, [os.path.join(bindir, "bench_startup")]) for _ in range(runs)]
bw = statistics.median(x[0] for x in bare)
print("program start to first paint, no archive: wall %.3f s" % bw)
for title, engine, program in rows:
    timed(*engine), timed(*program)  # warm the page cache
    e, p = [], []
    for _ in range(runs):
        e.append(timed(*engine))
        p.append(timed(*program))
    ew, ec = statistics.median(x[0] for x in e), statistics.median(x[1] for x in e)
    pw, pc = statistics.median(x[0] for x in p), statistics.median(x[1] for x in p)
    print(title)
    print("  engine driver   wall %6.2f s  processor %6.2f s" % (ew, ec))
    print("  the program     wall %6.2f s  processor %6.2f s" % (pw, pc))
    print("  ratio           wall %6.2f    processor %6.2f" % (pw / ew, pc / ec))
    print("  the program against the engine driver plus the bare start: wall %.2f" % (pw / (ew + bw)))
print("load after: %s" % load())
PY
