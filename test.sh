#!/usr/bin/env bash
# Builds gamestart and runs every test. Options:
#   --sanitize address|thread   build in build-asan / build-tsan with that sanitizer
#   --fuzz [SECONDS]            build the fuzz targets with clang in build-fuzz and run each
#                               for SECONDS (default 15, or GAMESTART_FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh

sanitize=""
fuzz=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize="${2:-}"; shift 2 ;;
    --sanitize=*) sanitize="${1#*=}"; shift ;;
    --fuzz)
      fuzz="${GAMESTART_FUZZ_SECONDS:-15}"; shift
      if [[ "${1:-}" =~ ^[0-9]+$ ]]; then fuzz="$1"; shift; fi ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

if [ -n "$fuzz" ]; then
  gamestart_install "${GAMESTART_BUILD_DEPS[@]}" "${GAMESTART_FUZZ_DEPS[@]}"
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DGAMESTART_SANITIZE=fuzzer -DGAMESTART_WERROR="$werror" -DGAMESTART_BUILD_TESTS=OFF -DGAMESTART_BUILD_BENCH=OFF -DGAMESTART_BUILD_PLAYER=OFF >/dev/null
  cmake --build build-fuzz -j "$(gamestart_jobs)"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  exec tests/fuzz/run.sh build-fuzz "$fuzz"
fi

case "$sanitize" in
  "") build=build ;;
  address) build=build-asan ;;
  thread) build=build-tsan ;;
  *) echo "test.sh: --sanitize takes address or thread" >&2; exit 2 ;;
esac

gamestart_install "${GAMESTART_BUILD_DEPS[@]}" "${GAMESTART_TEST_DEPS[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAMESTART_SANITIZE="$sanitize" \
  -DGAMESTART_WERROR="$werror" -DGAMESTART_BUILD_TESTS=ON -DGAMESTART_BUILD_BENCH=ON -DGAMESTART_BUILD_PLAYER=ON >/dev/null
cmake --build "$build" -j "$(gamestart_jobs)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp}"
ctest --test-dir "$build" --output-on-failure -j "$(gamestart_jobs)"
