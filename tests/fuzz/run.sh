#!/usr/bin/env bash
# Runs every fuzz target of a fuzzer build for a bounded time, starting from its seeds in
# tests/fuzz/corpus/<name>/. New inputs go to <build>/fuzz/<name>/corpus (set GAMESTART_FUZZ_MERGE=1
# to merge them into the seeds); a crash is kept in <build>/fuzz/<name>/ and fails the pass.
# Usage: tests/fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -uo pipefail
build="$1"
seconds="${2:-${GAMESTART_FUZZ_SECONDS:-15}}"
src="$(cd "$(dirname "$0")" && pwd)"
failed=()
ran=0
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name="$(basename "$bin")"; name="${name#fuzz_}"
  seeds="$src/corpus/$name"
  work="$build/fuzz/$name"
  mkdir -p "$work/corpus"
  flags=()
  # Per-target libFuzzer flags, one a line (e.g. -max_len=4096).
  [ -f "$src/$name.options" ] && mapfile -t flags < <(grep -v '^#' "$src/$name.options")
  echo "== fuzz $name: ${seconds}s"
  if "$bin" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$work/" "${flags[@]}" "$work/corpus" "$seeds" >"$work/log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$work/log" | tr '\n' ' '; echo
  else
    tail -n 40 "$work/log"
    echo "fuzz $name FAILED: see $work/log and the crash-* file beside it" >&2
    failed+=("$name")
  fi
  ran=$((ran + 1))
  if [ "${GAMESTART_FUZZ_MERGE:-0}" = 1 ]; then
    "$bin" -merge=1 "${flags[@]}" "$seeds" "$work/corpus" >>"$work/log" 2>&1
  fi
done
[ "$ran" -gt 0 ] || { echo "no fuzz targets in $build" >&2; exit 1; }
[ ${#failed[@]} -eq 0 ] || { echo "fuzz failures: ${failed[*]}" >&2; exit 1; }
echo "fuzz: $ran targets clean"
