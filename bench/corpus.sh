#!/bin/sh
# Builds the benchmark corpora once (each step is skipped when its result exists):
#   <workdir>/src/    ~150 MB source tree: /usr/include then /usr/share/*.h-like text files in
#                     sorted order, topped up with generated C-like text from a fixed seed
#   <workdir>/tiny/   100,000 tiny files in 100 folders
#   <workdir>/big/    big.bin, 1 GiB semi-compressible data from a fixed seed
#   <workdir>/src.zip, tiny.zip, big.zip   made with zip -6 -r -q
# Usage: bench/corpus.sh [workdir]   (default bench/work)
# CORPORA="src tiny" builds only those (default: all three).
set -eu
CORPORA=${CORPORA:-src tiny big}
wanted() { case " $CORPORA " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${1:-$HERE/work}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
export LC_ALL=C

if wanted src && [ ! -e "$WORK/src/.done" ]; then
  rm -rf "$WORK/src"
  python3 - "$WORK/src" <<'PY'
import os, random, shutil, sys
dest = sys.argv[1]
target = 150 * 1000 * 1000
total = 0
def files(root):
    for d, dirs, names in os.walk(root):
        dirs.sort()
        for n in sorted(names):
            p = os.path.join(d, n)
            if os.path.isfile(p) and not os.path.islink(p):
                yield p
for root in ("/usr/include",):
    for p in files(root):
        if total >= target:
            break
        size = os.path.getsize(p)
        rel = os.path.relpath(p, "/")
        out = os.path.join(dest, rel)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        shutil.copyfile(p, out)
        total += size
# Top up with generated C-like text (fixed seed) so every machine gets the same size.
rng = random.Random(1234)
words = ["int", "char", "static", "const", "return", "if", "else", "for", "while", "struct",
         "size_t", "uint32_t", "void", "unsigned", "buffer", "length", "count", "index",
         "result", "error", "value", "node", "next", "data", "flags", "offset", "(", ")",
         "{", "}", ";", "=", "+", "->", "*", "&", "0", "1", "NULL", "sizeof"]
n = 0
while total < target:
    lines = []
    for _ in range(4000):
        lines.append("    " + " ".join(rng.choice(words) for _ in range(rng.randint(3, 12)))
                     + "; /* " + str(rng.randint(0, 1 << 30)) + " */")
    text = ("\n".join(lines) + "\n").encode()
    out = os.path.join(dest, "generated", "g%03d" % (n // 100), "file%05d.c" % n)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(text)
    total += len(text)
    n += 1
PY
  touch "$WORK/src/.done"
fi

if wanted tiny && [ ! -e "$WORK/tiny/.done" ]; then
  rm -rf "$WORK/tiny"
  python3 - "$WORK/tiny" <<'PY'
import os, random, sys
dest = sys.argv[1]
rng = random.Random(99)
for d in range(100):
    folder = os.path.join(dest, "d%03d" % d)
    os.makedirs(folder)
    for i in range(1000):
        body = ("file %d/%d\n" % (d, i)) * rng.randint(1, 8)
        with open(os.path.join(folder, "f%04d.txt" % i), "w") as f:
            f.write(body)
PY
  touch "$WORK/tiny/.done"
fi

if wanted big && [ ! -e "$WORK/big/.done" ]; then
  rm -rf "$WORK/big"
  mkdir -p "$WORK/big"
  python3 - "$WORK/big/big.bin" <<'PY'
import random, sys
rng = random.Random(4321)
vocab = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
         for _ in range(5000)]
parts = []
size = 0
# 64 MiB base: text from a vocabulary with a slice of random bytes after every 4 KB.
while size < 64 << 20:
    text = " ".join(rng.choices(vocab, k=700)).encode()[:4096]
    noise = rng.randbytes(1024)
    parts.append(text)
    parts.append(noise)
    size += len(text) + len(noise)
base = b"".join(parts)[: 64 << 20]
with open(sys.argv[1], "wb") as f:
    for k in range(16):
        # Each copy through a different byte permutation: same compressibility, new bytes.
        perm = list(range(256))
        random.Random(k).shuffle(perm)
        f.write(base.translate(bytes(perm)))
PY
  touch "$WORK/big/.done"
fi

for name in $CORPORA; do
  if [ ! -e "$WORK/$name.zip" ]; then
    (cd "$WORK/$name" && zip -6 -r -q "$WORK/$name.zip.part" . -x .done)
    mv "$WORK/$name.zip.part" "$WORK/$name.zip"
  fi
done
ls -l "$WORK"/*.zip
