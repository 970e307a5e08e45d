#!/bin/sh
# Program start to first paint of the main window with a 10,000-entry archive on its command
# line, against `unzip -l` on that archive plus the program's own start to first paint with no
# archive. The three commands take turns, run by run; medians of RUNS.
#   bench/startup/run.sh [BUILD_DIR] [RUNS] [offscreen|xcb]
# xcb runs everything under a fresh X server from xvfb-run.
# The time of a start is taken from outside: the wrapper reads the monotonic clock just before
# it starts the process, the driver reads the same clock at the paint (bench_startup).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
PLATFORM=${3:-offscreen}
if [ "$PLATFORM" = xcb ] && [ -z "${KX_STARTUP_UNDER_X:-}" ]; then
  KX_STARTUP_UNDER_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$RUNS" xcb
fi
WORK=$HERE/../work
CORPORA=src "$HERE/../corpus.sh" "$WORK" > /dev/null
WORK=$(cd "$WORK" && pwd)
ARCHIVE=$WORK/startup10k.zip
if [ ! -e "$ARCHIVE" ]; then
  # The first 10,000 entries of the source-tree archive, folders included, in its order.
  unzip -Z1 "$WORK/src.zip" | head -n 10000 > "$WORK/startup10k.names"
  (cd "$WORK/src" && zip -6 -q "$ARCHIVE.part" -@ < "$WORK/startup10k.names")
  mv "$ARCHIVE.part" "$ARCHIVE"
fi
SANDBOX=$(mktemp -d "${TMPDIR:-/tmp}/kxstartup.XXXXXX")
trap 'rm -rf "$SANDBOX"' EXIT
export KESTRIX_WINDIR=$SANDBOX/win KESTRIX_SYSDIR=$SANDBOX/sys
export KESTRIX_REGISTRY=$SANDBOX/registry.sqlite QT_QPA_PLATFORM=$PLATFORM
"$BUILD/bin/bench_startup" --prepare
python3 - "$BUILD/bin/bench_startup" "$ARCHIVE" "$RUNS" <<'PY'
import os, statistics, subprocess, sys, time
driver, archive, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def start(*args):
    t = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    out = subprocess.run([driver, *args], capture_output=True, text=True, check=True).stdout
    d = dict(kv.split("=") for kv in out.split())
    return (int(d["first_paint_ns"]) - t) / 1e6, (int(d["loop_paint_ns"]) - t) / 1e6, int(d["rows"])
def unzip_l():
    t = time.perf_counter()
    subprocess.run(["unzip", "-l", archive], stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - t) * 1e3
print("load before: %s, cores: %d, platform: %s" % (
    " ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count(), os.environ["QT_QPA_PLATFORM"]))
start(archive), start(), unzip_l()  # warm the page cache
with_archive, bare, peer = [], [], []
for _ in range(runs):
    with_archive.append(start(archive))
    bare.append(start())
    peer.append(unzip_l())
rows = with_archive[0][2]
a_first = statistics.median(x[0] for x in with_archive)
a_loop = statistics.median(x[1] for x in with_archive)
b_loop = statistics.median(x[1] for x in bare)
u = statistics.median(peer)
print("start to first paint, %d-entry archive   first %7.1f ms, from the loop %7.1f ms" %
      (rows, a_first, a_loop))
print("start to first paint, no archive          %7.1f ms" % b_loop)
print("unzip -l on the archive                   %7.1f ms" % u)
print("ratio: with archive / (unzip -l + no archive) = %.2f (first paint %.2f)" %
      (a_loop / (u + b_loop), a_first / (u + b_loop)))
print("load after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
PY
