#!/usr/bin/env bash
# Times bench_download (the download service pumped at 60 frames a second, and
# unpaced) beside curl --parallel and aria2c on the same lists, served by nginx
# on 127.0.0.1: 2000 files of 16 KiB and 10 files of 100 MiB.
#   bench/download.sh [BUILD_DIR]      (default: build; bench_download built when missing)
# Environment: RUNS (default 3; the best run of each tool counts), SHAPES ("small large"),
# SMALL_COUNT, LARGE_COUNT.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. bench/nginx.sh
gamestart_install nginx curl aria2

build="${1:-build}"
runs="${RUNS:-3}"
small_count="${SMALL_COUNT:-2000}"
large_count="${LARGE_COUNT:-10}"
shapes="${SHAPES:-small large}"
[ -x "$build/bench/bench_download" ] || gamestart_bench_build "$build" bench_download
bench="$(cd "$build" && pwd)/bench/bench_download"

bench_work_dir bench

echo "making the files in $work ..." >&2
mkdir -p "$work/www/small" "$work/www/large" "$work/tmp"
head -c $((small_count * 16384)) /dev/urandom | split -b 16384 -a 4 -d - "$work/www/small/s"
head -c $((100 << 20)) /dev/urandom > "$work/www/large/l0"
for i in $(seq 1 $((large_count - 1))); do cp "$work/www/large/l0" "$work/www/large/l$i"; done

bench_nginx_start "$work" "$work/www"

for shape in small large; do
  : > "$work/$shape.txt"
  : > "$work/$shape.curl"
  for f in "$work/www/$shape"/*; do
    echo "$base/$shape/$(basename "$f")" >> "$work/$shape.txt"
    echo "url = \"$base/$shape/$(basename "$f")\"" >> "$work/$shape.curl"
  done
done

now() { date +%s.%N; }
# best_of CMD...: runs CMD $runs times into a fresh folder, prints the best wall time.
best_of() {
  local best="" t0 t1 t
  for _ in $(seq 1 "$runs"); do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    t0=$(now)
    "$@" > "$work/last.out" 2>&1 || { cat "$work/last.out" >&2; echo "failed: $*" >&2; exit 1; }
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    best=$(awk -v t="$t" -v b="$best" 'BEGIN { print (b == "" || t < b) ? t : b }')
  done
  printf '%.3f' "$best"
}
check_out() {  # every file arrived whole
  local shape=$1
  diff -rq "$work/www/$shape" "$work/out" >/dev/null || { echo "the $shape files differ from the served ones" >&2; exit 1; }
}
ours() { "$bench" --fps "$1" "$work/$2.txt" "$work/out"; }
peer_curl() { curl --parallel --parallel-max 18 -s -f --remote-name-all --output-dir "$work/out" -K "$work/$1.curl"; }
peer_aria2() { aria2c -j18 -q --allow-overwrite=true --auto-file-renaming=false -d "$work/out" -i "$work/$1.txt"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? a : b }'; }

for shape in $shapes; do
  t_curl=$(best_of peer_curl $shape); check_out $shape
  t_aria=$(best_of peer_aria2 $shape); check_out $shape
  fastest=$(min "$t_curl" "$t_aria")
  for fps in 60 0; do
    [ "$shape" = large ] && [ "$fps" = 0 ] && continue
    t_ours=$(best_of ours $fps $shape); check_out $shape
    extra=""
    if [ "$shape" = small ] && [ "$fps" = 60 ]; then
      # The pump's own ceiling: 18 completions a frame.
      ceiling=$(awk -v n="$small_count" 'BEGIN { print n / (18 * 60) }')
      extra=" pump_ceiling_fraction=$(ratio "$ceiling" "$t_ours")"
    fi
    if [ "$shape" = large ]; then
      peak=$(sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' "$work/last.out")
      : > "$work/empty.txt"
      empty=$("$bench" --fps 60 "$work/empty.txt" "$work/out" | sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p')
      extra=" peak_rss_mib=$((peak / 1024)) empty_process_rss_mib=$((empty / 1024)) above_empty_mib=$(((peak - empty) / 1024))"
    fi
    label="$([ "$shape" = small ] && echo "${small_count}x16KiB" || echo "${large_count}x100MiB")"
    echo "$label fps=$fps ours=${t_ours}s curl=${t_curl}s aria2c=${t_aria}s$extra ratio=$(ratio "$t_ours" "$fastest")"
  done
done
