#!/usr/bin/env bash
# Times the unpack pool (bench_unzip) beside `unzip -q -o -j` and `bsdtar -xf` on two archive
# shapes made by Info-ZIP's zip: 20 entries of 20 MiB and 5000 entries of 32 KiB (compressible).
# Usage: bench/unzip.sh [BUILD_DIR]   (default: build; bench_unzip built when missing; the work
# folder is BENCH_TMP or a temp one)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
gamestart_install hyperfine zip unzip libarchive-tools python3
build="${1:-build}"
[ -x "$build/bench/bench_unzip" ] || gamestart_bench_build "$build" bench_unzip
ours="$(cd "$build" && pwd)/bench/bench_unzip"
runs="${RUNS:-3}"
work="${BENCH_TMP:-$(mktemp -d)}"
trap 'rm -rf "$work"' EXIT

# Compressible content: text lines with a little noise, about 3:1 under deflate.
make_files() {  # count size_kib folder
  python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
count, kib, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
os.makedirs(folder, exist_ok=True)
rng = random.Random(42)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
block = b" ".join(rng.choice(words) for _ in range(300000))
for i in range(count):
    size, out = kib * 1024, bytearray()
    while len(out) < size:
        start = rng.randrange(len(block) - 65536)
        out += block[start:start + 65536] + os.urandom(256)
    with open(os.path.join(folder, "f%05d.bin" % i), "wb") as f:
        f.write(out[:size])
PY
}

shape() {  # label count size_kib
  local label="$1" dir="$work/$1"
  mkdir -p "$dir"
  make_files "$2" "$3" "$dir/src/assets"
  (cd "$dir/src" && zip -q -r "$dir/a.zip" assets)
  rm -rf "$dir/src"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$dir/t.json" \
    --prepare "rm -rf $dir/out; mkdir -p $dir/out" \
    -n ours "$ours $dir/a.zip $dir/out" \
    -n unzip "unzip -q -o -j $dir/a.zip -d $dir/out" \
    -n bsdtar "bsdtar -xf $dir/a.zip -C $dir/out" >/dev/null
  rm -rf "$dir/out"; mkdir -p "$dir/out"
  local rss; rss=$("$ours" "$dir/a.zip" "$dir/out" | sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p')
  python3 - "$label" "$dir/t.json" "$rss" "$2" <<'PY'
import json, sys
label, path, rss, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
t = {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
fastest = min(t["unzip"], t["bsdtar"])
floor = count * 0.010 / 4
line = "%s: ours=%.2fs unzip=%.2fs bsdtar=%.2fs peak_rss=%.1fMiB" % (label, t["ours"], t["unzip"], t["bsdtar"], rss / 1024)
if count >= 1000:
    line += " floor=%.2fs of_floor=%.3f" % (floor, t["ours"] / floor)
print(line + " ratio=%.3f" % (t["ours"] / fastest))
PY
  rm -rf "$dir"
}

shape 20x20MiB 20 20480
shape 5000x32KiB 5000 32
