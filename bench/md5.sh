#!/usr/bin/env bash
# Times bench_md5check (a CheckFilePool pumped at 60 fps) beside md5sum and xargs -P4 md5sum over
# the same files, for three shapes, and measures peak memory above the empty process.
#   bench/md5.sh [BUILD_DIR]      (default: build; bench_md5check built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
. scripts/deps.sh
gamestart_install hyperfine time coreutils findutils
[ -x "$build/bench/bench_md5check" ] || gamestart_bench_build "$build" bench_md5check
bin="$(cd "$build" && pwd)/bench/bench_md5check"

work="$(mktemp -d "${TMPDIR:-/tmp}/gamestart-md5bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Writes COUNT files of SIZE bytes into DIR from one random stream, with names.txt and list.json.
make_shape() {
  local dir="$1" count="$2" size="$3"
  mkdir -p "$dir/files"
  head -c "$((count * size))" /dev/urandom | (cd "$dir/files" && split -b "$size" -a 5 -d - f)
  (cd "$dir/files" && ls) >"$dir/names.txt"
  (cd "$dir/files" && xargs -a ../names.txt md5sum) |
    awk -v size="$size" 'BEGIN { printf "{\"fileInfo\":[" }
      { printf "%s{\"fileName\":\"%s\",\"md5\":\"%s\",\"size\":%d}", (NR > 1 ? "," : ""), $2, $1, size }
      END { print "]}" }' >"$dir/list.json"
}

peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

mkdir -p "$work/empty/files"
echo '{"fileInfo":[]}' >"$work/empty/list.json"
base_kib="$(peak_kib "$bin" "$work/empty/files" "$work/empty/list.json")"

run_shape() {
  local label="$1" count="$2" size="$3"
  local dir="$work/$label"
  make_shape "$dir" "$count" "$size"
  local per=$(((count + 3) / 4))
  (cd "$dir/files" &&
    hyperfine --style none --warmup 1 --runs "${RUNS:-5}" --export-csv "$dir/times.csv" \
      -n ours "$bin . ../list.json" \
      -n md5sum "xargs -a ../names.txt md5sum >/dev/null" \
      -n md5sum-P4 "xargs -a ../names.txt -P4 -n $per md5sum >/dev/null" >/dev/null)
  local peak
  peak="$(cd "$dir/files" && peak_kib "$bin" . ../list.json)"
  awk -F, -v label="$label" -v count="$count" -v peak="$peak" -v base="$base_kib" '
    NR > 1 { t[$1] = $2 }
    END {
      fastest = (t["md5sum"] < t["md5sum-P4"]) ? "md5sum" : "md5sum-P4"
      floor = count * 0.001 / 4
      # The 1 ms pause after each file bounds the small shapes: files x 1 ms / 4 workers.
      floorText = count >= 1000 ? sprintf(" floor=%.3fs ours/floor=%.3f", floor, t["ours"] / floor) : ""
      printf "%s: ours=%.3fs md5sum=%.3fs md5sum-P4=%.3fs%s peak+%.1fMiB ratio=%.3f\n",
        label, t["ours"], t["md5sum"], t["md5sum-P4"], floorText, (peak - base) / 1024, t["ours"] / t[fastest]
    }' "$dir/times.csv"
  rm -rf "$dir"
}

run_shape "20x50MiB" 20 $((50 << 20))
run_shape "2000x64KiB" 2000 $((64 << 10))
run_shape "20000x4KiB" 20000 $((4 << 10))
