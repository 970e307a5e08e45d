#!/bin/sh
# Zip engine benchmark: kxzip (our engine through its C interface) against zip, 7zz and
# bsdtar on the shared corpora of bench/corpus.sh. Prints medians of RUNS wall-clock runs,
# archive sizes and peak memory. Usage: bench/zip/run.sh <build dir> [runs] [src6]
# ("src6" runs only the level-6 source-tree rows, for a quick look when the machine is idle).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?build dir}" && pwd)
RUNS=${2:-3}
WORK=$HERE/../work
"$HERE/../corpus.sh" "$WORK" > /dev/null
WORK=$(cd "$WORK" && pwd)
KX=$BUILD/bin/kxzip
OUT=$(mktemp -d "${TMPDIR:-/tmp}/kxzipbench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT

# median SECONDS of RUNS runs of "$@" (run in $WORK); PREP runs before each, untimed.
PREP=true
median() {
  for i in $(seq "$RUNS"); do
    sh -c "$PREP"
    /usr/bin/time -f '%e %M' -o "$OUT/t" sh -c "cd '$WORK' && $*" > /dev/null 2>&1 || true
    cat "$OUT/t"
  done | sort -n | awk -v n="$RUNS" '{ t[NR] = $1; if ($2 > m) m = $2 } END {
    printf "%8.2f s %7.0f MB", t[int((n + 1) / 2)], m / 1024 }'
}
size() { stat -c %s "$1" | awk '{ printf "%12d", $1 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
row() { printf '%-34s %s %s\n' "$1" "$2" "${3:-}"; }

for level in 6 9; do
  PREP="rm -f $OUT/a.zip"
  row "src tree -$level kxzip" "$(median "$KX -$level -r -q $OUT/a.zip src")" "$(size $OUT/a.zip)"
  row "src tree -$level zip" "$(median "zip -$level -r -q $OUT/a.zip src")" "$(size $OUT/a.zip)"
  if [ "${3:-all}" = src6 ]; then
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
  fi
done
# 7zz's deflate at -mx=9 makes many passes (minutes here); its normal level is the peer.
row "src tree 7zz a -tzip -mx=5" "$(median "7zz a -tzip -mx=5 -bd $OUT/a.zip src")" "$(size $OUT/a.zip)"
PREP="rm -f $OUT/a.zip"
row "src tree bsdtar (deflate)" "$(median "bsdtar --format zip -cf $OUT/a.zip src")" "$(size $OUT/a.zip)"

# Delete 10 entries from the zip -6 archive of the source tree.
NAMES=$(unzip -Z1 "$WORK/src.zip" | grep -v '/$' | awk 'NR % 997 == 1' | head -10 | tr '\n' ' ')
PREP="cp $WORK/src.zip $OUT/d.zip"
row "delete 10 kxzip -d" "$(median "$KX -d -q $OUT/d.zip $NAMES")" "$(size $OUT/d.zip)"
row "delete 10 zip -d" "$(median "zip -d -q $OUT/d.zip $NAMES")" "$(size $OUT/d.zip)"
row "delete 10 7zz d" "$(median "7zz d -tzip -bd $OUT/d.zip $NAMES")" "$(size $OUT/d.zip)"

PREP="rm -f $OUT/t.zip"
row "100,000 tiny files -6 kxzip" "$(median "$KX -6 -r -q $OUT/t.zip tiny")" "$(size $OUT/t.zip)"
row "100,000 tiny files -6 zip" "$(median "zip -6 -r -q $OUT/t.zip tiny")" "$(size $OUT/t.zip)"

PREP="rm -f $OUT/b.zip"
row "1 GiB file -6 kxzip" "$(median "$KX -6 -q -j $OUT/b.zip big/big.bin")" "$(size $OUT/b.zip)"
row "1 GiB file -6 zip" "$(median "zip -6 -q -j $OUT/b.zip big/big.bin")" "$(size $OUT/b.zip)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
