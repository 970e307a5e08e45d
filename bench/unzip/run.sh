#!/bin/sh
# Unzip benchmark: our engine against unzip and 7zz on the corpora of bench/corpus.sh, the raw
# inflate limit (libdeflate inflate + CRC in memory, one core), and for extraction the floor
# of the plain C program kxunzip_limit. Prints medians of RUNS runs (wall seconds, whole
# process) and our peak RSS.
#   bench/unzip/run.sh [BUILD_DIR] [RUNS] [WORKDIR]
# ROWS="tiny:extract big:extract" in the environment runs only those rows.
# The commands of one row take turns run by run (each round in a rotated order), so every
# command of a row meets the same load; before each run the output folder is emptied and the
# disk synced, untimed.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$HERE/../../build}
RUNS=${2:-5}
WORK=${3:-$HERE/../work}
"$HERE/../corpus.sh" "$WORK" >/dev/null
export LC_ALL=C
exec python3 - "$BUILD/bin" "$RUNS" "$(cd "$WORK" && pwd)" <<'PY'
import os, shutil, statistics, subprocess, sys, time

bin_dir, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
bench = os.path.join(bin_dir, "kxunzip_bench")
limit = os.path.join(bin_dir, "kxunzip_limit")
out = os.path.join(work, "unzip-out")


def fresh_output():
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    os.sync()


def run_once(argv):
    """Wall seconds, peak RSS in MB and standard output of one run."""
    fresh_output()
    start = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    text = p.stdout.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    return time.monotonic() - start, usage.ru_maxrss / 1024, text


def row(columns):
    """columns: name -> (argv, how); how is 'wall' or 'self' (the program's own timing,
    the second word of its output). Returns name -> (median seconds, peak MB)."""
    seen = {name: [] for name in columns}
    rss = {name: 0.0 for name in columns}
    names = list(columns)
    for r in range(runs):
        for k in range(len(names)):
            name = names[(r + k) % len(names)]
            argv, how = columns[name]
            wall, mb, text = run_once(argv)
            seen[name].append(float(text.split()[1]) if how == "self" else wall)
            rss[name] = max(rss[name], mb)
    return {name: (statistics.median(seen[name]), rss[name]) for name in names}


def ratio(a, b):
    return "%.2f" % (a / max(b, 0.01))


print("load before:", os.getloadavg())
print("%-6s %-8s %7s %7s %7s %7s %9s %9s %8s %7s" % (
    "corpus", "op", "ours", "unzip", "7zz", "floor", "unzip/us", "us/floor", "ours MB", "raw s"))
for corpus in ("src", "tiny", "big"):
    zf = os.path.join(work, corpus + ".zip")
    raw = None
    for op in ("list", "extract", "test"):
        if os.environ.get("ROWS") and corpus + ":" + op not in os.environ["ROWS"].split():
            continue
        cols = {
            "list": {"ours": ([bench, "list", zf], "wall"),
                     "unzip": (["unzip", "-l", zf], "wall"),
                     "7zz": (["7zz", "l", zf], "wall")},
            "extract": {"ours": ([bench, "extract", zf, out], "wall"),
                        "unzip": (["unzip", "-o", "-q", zf, "-d", out], "wall"),
                        "7zz": (["7zz", "x", "-y", "-bd", "-bso0", "-o" + out, zf], "wall")},
            "test": {"ours": ([bench, "test", zf], "wall"),
                     "unzip": (["unzip", "-tq", zf], "wall"),
                     "7zz": (["7zz", "t", "-bd", "-bso0", zf], "wall")},
        }[op]
        # The floor of extraction: for many files, creating them with their contents on two
        # threads; for one large file, our test of the entry plus one plain write of its bytes.
        if op == "extract" and corpus == "tiny":
            cols["floor"] = ([limit, "files", os.path.join(work, corpus), out, "2"], "self")
        if op == "extract" and corpus == "big":
            cols["test"] = ([bench, "test", zf], "wall")
            cols["write"] = ([limit, "write", os.path.join(work, "big", "big.bin"),
                              os.path.join(out, "big.bin")], "self")
        if raw is None:
            raw = subprocess.run([bench, "raw", zf], capture_output=True,
                                 text=True).stdout.split()[1]
        m = row(cols)
        floor = None
        if "floor" in m:
            floor = m["floor"][0]
        elif "write" in m:
            floor = m["test"][0] + m["write"][0]
            print("  (big extract floor = our test %.2f + plain write %.2f)"
                  % (m["test"][0], m["write"][0]))
        print("%-6s %-8s %7.2f %7.2f %7.2f %7s %9s %9s %8.0f %7s" % (
            corpus, op, m["ours"][0], m["unzip"][0], m["7zz"][0],
            "%.2f" % floor if floor else "-", ratio(m["unzip"][0], m["ours"][0]),
            ratio(m["ours"][0], floor) if floor else "-", m["ours"][1],
            raw if op != "list" else "-"), flush=True)
shutil.rmtree(out, ignore_errors=True)
print("load after:", os.getloadavg())
PY
