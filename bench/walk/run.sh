#!/bin/sh
# Folder walk and Zip button benchmark on a tree of 100,000 tiny files in 110 folders:
#   walk: the main window's ReadFilesOrFolders against `find DIR -type f`
#   zip:  the main window's Zip button (walked list, callbacks, gauge and memo) against the
#         bare engine (bench/zip's kxzip) on the same list, both at level 6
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

median() { sort -n | awk -v n="$RUNS" '{ t[NR] = $1 } END { printf "%.3f", t[int((n + 1) / 2)] }'; }
# Seconds of one run of a command, wall clock.
wall() { /usr/bin/time -f '%e' -o "$OUT/t" sh -c "$*" > /dev/null 2>&1; cat "$OUT/t"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
# Warm the page cache and the directory cache once.
find "$TREE" -type f > /dev/null
"$BENCH" walk "$TREE" > /dev/null

FIND=$(for i in $(seq "$RUNS"); do wall "find '$TREE' -type f"; done | median)
WALK=$(for i in $(seq "$RUNS"); do "$BENCH" walk "$TREE" | awk '{ print $3 }'; done | median)
printf 'walk  find -type f   %8s s\n' "$FIND"
printf 'walk  main window    %8s s   %s x find\n' "$WALK" \
  "$(awk -v a="$WALK" -v b="$FIND" 'BEGIN { printf "%.2f", a / b }')"

BUTTON=$(for i in $(seq "$RUNS"); do
  "$BENCH" zip "$TREE" "$OUT/button.zip" "$OUT/list" | awk '{ print $3 }'
done | median)
ENGINE=$(for i in $(seq "$RUNS"); do
  rm -f "$OUT/engine.zip"
  wall "'$KX' -6 '$OUT/engine.zip' @'$OUT/list'"
done | median)
printf 'zip   kxzip @list    %8s s\n' "$ENGINE"
printf 'zip   Zip button     %8s s   %s x engine\n' "$BUTTON" \
  "$(awk -v a="$BUTTON" -v b="$ENGINE" 'BEGIN { printf "%.2f", a / b }')"
echo "archives: $(stat -c %s "$OUT/button.zip") / $(stat -c %s "$OUT/engine.zip") bytes"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
