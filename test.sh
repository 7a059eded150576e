#!/usr/bin/env bash
# Builds gamestart and runs every test. Options:
#   --sanitize address|thread   build in build-asan / build-tsan with that sanitizer
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh

sanitize=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize="${2:-}"; shift 2 ;;
    --sanitize=*) sanitize="${1#*=}"; shift ;;
    -h|--help) sed -n '2,4p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

case "$sanitize" in
  "") build=build ;;
  address) build=build-asan ;;
  thread) build=build-tsan ;;
  *) echo "test.sh: --sanitize takes address or thread" >&2; exit 2 ;;
esac

gamestart_install "${GAMESTART_BUILD_DEPS[@]}" "${GAMESTART_TEST_DEPS[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAMESTART_SANITIZE="$sanitize" \
  -DGAMESTART_WERROR="$werror" -DGAMESTART_BUILD_TESTS=ON -DGAMESTART_BUILD_BENCH=ON -DGAMESTART_BUILD_PLAYER=ON >/dev/null
cmake --build "$build" -j "$(gamestart_jobs)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp}"
ctest --test-dir "$build" --output-on-failure -j "$(gamestart_jobs)"
