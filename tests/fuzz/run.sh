#!/bin/sh
# Builds a fuzz target with ASan + UBSan and runs it for N seconds (default 600), niced, in
# one job. Targets: fuzz_unzip (the reader), fuzz_zip (the writer on existing archives).
#   tests/fuzz/run.sh [target] [seconds] [build-dir]
# Seeds come from archives made by zip, 7zz and python; each target keeps its corpus in
# <build-dir>/fuzz-corpus-<target>; findings and the job's log land in
# <build-dir>/findings-<target>.
set -eu
TARGET=${1:-fuzz_unzip}
SECONDS_TO_RUN=${2:-600}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${3:-$SRC/build-fuzz}
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
cmake -S "$SRC" -B "$BUILD" -DKESTRIX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" >/dev/null
nice cmake --build "$BUILD" -j2 --target "$TARGET"

SEEDS=$BUILD/fuzz-seeds
if [ ! -d "$SEEDS" ]; then
  T=$(mktemp -d)
  mkdir -p "$T/s/d" "$SEEDS"
  printf 'hello hello hello\n' > "$T/s/a.txt"
  head -c 3000 /usr/include/stdio.h > "$T/s/d/b.h"
  ln -s a.txt "$T/s/link"
  (cd "$T/s" && zip -q -r -y "$SEEDS/zip.zip" . && zip -q -0 -r "$SEEDS/stored.zip" . \
    && zip -q -r -P pw "$SEEDS/crypt.zip" . \
    && 7zz a -bd -bso0 -tzip -mm=BZip2 "$SEEDS/bzip2.zip" . \
    && 7zz a -bd -bso0 -tzip -mm=LZMA "$SEEDS/lzma.zip" . \
    && python3 -c "import zipfile, sys
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
with z.open('big', 'w', force_zip64=True) as f: f.write(b'x' * 100)
z.writestr('u\u00fc', 'y'); z.comment = b'c'; z.close()" "$SEEDS/zip64.zip" \
    && bsdtar --format zip -cf "$SEEDS/bsdtar.zip" .)
  rm -rf "$T"
fi

CORPUS=$BUILD/fuzz-corpus-$TARGET
FINDINGS=$BUILD/findings-$TARGET
mkdir -p "$CORPUS" "$FINDINGS"
if [ -z "$(ls -A "$CORPUS")" ]; then
  for seed in "$SEEDS"/*.zip; do
    if [ "$TARGET" = fuzz_zip ]; then
      # Two leading bytes choose the run: each kind of run once on every seed.
      for op in 0 1 2 3 4 5; do
        { printf "\\$(printf %o "$op")\\026"; cat "$seed"; } > "$CORPUS/$(basename "$seed" .zip)-$op"
      done
    else
      cp "$seed" "$CORPUS/"
    fi
  done
fi
cd "$FINDINGS"
UBSAN_OPTIONS=print_stacktrace=1 nice "$BUILD/bin/$TARGET" -jobs=1 \
  -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=20 \
  -print_final_stats=1 "$CORPUS"
