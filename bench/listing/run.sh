#!/bin/sh
# Opening a 100,000-entry archive: the program's pre-pass plus listing into the main list
# (offscreen) against `unzip -l` listing the same archive, measured side by side.
#   bench/listing/run.sh [BUILD_DIR] [ENTRIES]
set -e
build=${1:-build}
entries=${2:-100000}
work=${TMPDIR:-/tmp}/kestrix-bench-listing
mkdir -p "$work"
archive="$work/entries-$entries.zip"
if [ ! -f "$archive" ]; then
  python3 - "$archive" "$entries" <<'PY'
import sys, zipfile
path, n = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(n):
        info = zipfile.ZipInfo("dir%03d/sub%02d/file%06d.txt" % (i // 1000, i % 7, i),
                               date_time=(2020, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, b"entry %d\n" % i)
PY
fi
repeats=5
best=""
for i in $(seq $repeats); do
  t=$( { /usr/bin/time -f "%e" unzip -l "$archive" >/dev/null; } 2>&1 )
  best=$(python3 -c "import sys; a=sys.argv[1]; b=sys.argv[2]; print(b if not a else min(float(a), float(b)))" "$best" "$t")
done
unzip_ms=$(python3 -c "print(round(float('$best') * 1000, 1))")
echo "unzip -l: best_ms=$unzip_ms"
QT_QPA_PLATFORM=offscreen "$build/bin/bench_listing" "$archive" $repeats
