#!/bin/sh
# Folder walk and Zip button benchmark on a tree of 100,000 tiny files in 110 folders:
#   walk: the main window's ReadFilesOrFolders against `find DIR -type f`
#   zip:  the main window's Zip button (walked list, callbacks, gauge and memo) against the
#         bare engine (bench/zip's kxzip) on the same list, both at level 6; and the callbacks
#         alone, replaying what that run reports without the engine (the program's share)
# Prints the median of RUNS runs of each and the ratios.
# Usage: bench/walk/run.sh <build dir> [runs] [workdir]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?build dir}" && pwd)
RUNS=${2:-5}
WORK=${3:-$HERE/../work}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
TREE=$WORK/walk110
BENCH=$BUILD/bin/kxwalkbench
KX=$BUILD/bin/kxzip
OUT=$(mktemp -d "${TMPDIR:-/tmp}/kxwalkbench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT

# 10 folders of 10 subfolders: 110 folders, 909 or 910 files in each.
if [ ! -e "$TREE/.done" ]; then
  rm -rf "$TREE"
  python3 - "$TREE" <<'PY'
import os, sys
dest = sys.argv[1]
folders = []
for a in range(10):
    top = os.path.join(dest, "d%02d" % a)
    folders.append(top)
    folders += [os.path.join(top, "s%02d" % b) for b in range(10)]
for f in folders:
    os.makedirs(f, exist_ok=True)
for i in range(100000):
    with open(os.path.join(folders[i % len(folders)], "f%06d.txt" % i), "w") as out:
        out.write("file %d\n" % i)
PY
  touch "$TREE/.done"
fi

# Median of RUNS lines "wall cpu": prints "wall s (cpu s cpu)", each the median of its column.
median() {
  cat > "$OUT/m"
  w=$(cut -d' ' -f1 "$OUT/m" | sort -n | awk -v n="$RUNS" '{ t[NR] = $1 } END { printf "%.3f", t[int((n + 1) / 2)] }')
  c=$(cut -d' ' -f2 "$OUT/m" | sort -n | awk -v n="$RUNS" '{ t[NR] = $1 } END { printf "%.3f", t[int((n + 1) / 2)] }')
  echo "$w $c"
}
# "wall cpu" seconds of one run of a command (cpu = user + system, to the microsecond, from the
# child's resource usage; /usr/bin/time rounds to 10 ms, too coarse for find).
timed() {
  python3 - "$*" <<'PY'
import os, subprocess, sys, time
start = time.perf_counter()
child = subprocess.Popen(["sh", "-c", sys.argv[1]], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
print("%.3f %.3f" % (time.perf_counter() - start, usage.ru_utime + usage.ru_stime))
PY
}
# "wall cpu" of a driver run (it times only the measured step).
driver() { "$BENCH" "$@" 2> /dev/null | awk '{ print $3, $5 }'; }
row() { printf '%-6s %-22s %8s s  %8s s cpu  %s\n' "$1" "$2" "${3% *}" "${3#* }" "${4:-}"; }
ratio() { awk -v a="${1% *}" -v b="${2% *}" -v c="${1#* }" -v d="${2#* }" 'BEGIN { printf "%.2fx wall, %.2fx cpu", a / b, c / d }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
# Warm the page cache and the directory cache once.
find "$TREE" -type f > /dev/null
"$BENCH" walk "$TREE" > /dev/null

FIND=$(for i in $(seq "$RUNS"); do timed "find '$TREE' -type f"; done | median)
WALK=$(for i in $(seq "$RUNS"); do driver walk "$TREE"; done | median)
row walk "find -type f" "$FIND"
row walk "main window" "$WALK" "$(ratio "$WALK" "$FIND") of find"

BUTTON=$(for i in $(seq "$RUNS"); do driver zip "$TREE" "$OUT/button.zip" "$OUT/list"; done | median)
NOMEMO=$(for i in $(seq "$RUNS"); do
  driver zip "$TREE" "$OUT/nomemo.zip" "$OUT/list" nomemo
done | median)
ENGINE=$(for i in $(seq "$RUNS"); do
  rm -f "$OUT/engine.zip"
  timed "'$KX' -6 '$OUT/engine.zip' @'$OUT/list'"
done | median)
CALLBACKS=$(for i in $(seq "$RUNS"); do driver callbacks 100000; done | median)
row zip "kxzip @list" "$ENGINE"
row zip "callbacks alone" "$CALLBACKS" "$(ratio "$CALLBACKS" "$ENGINE") of the engine"
row zip "Zip button" "$BUTTON" "$(ratio "$BUTTON" "$ENGINE") of the engine"
row zip "Zip button, no memo" "$NOMEMO" "$(ratio "$NOMEMO" "$ENGINE") of the engine"
echo "archives: $(stat -c %s "$OUT/button.zip") / $(stat -c %s "$OUT/engine.zip") bytes"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
