#!/usr/bin/env bash
# Usage: ./test.sh [--sanitize address|thread] [-- CTEST_ARGS...]
#        ./test.sh --fuzz [SECONDS]
#
# Installs the Debian packages that are missing (apt-get, through sudo when not root), builds
# gamestart with its tests, benches and player (RelWithDebInfo) and runs every test with ctest:
# the unit and end-to-end suites, each test program once more whole in one process and shuffled,
# the include-layer check, the fuzz corpora replayed, and the installed package.
#
# Options:
#   --sanitize address   AddressSanitizer + UndefinedBehaviorSanitizer, built in build-asan/
#   --sanitize thread    ThreadSanitizer (suppressions in tests/tsan.supp), built in build-tsan/
#                        (without --sanitize the build folder is build/)
#   --fuzz [SECONDS]     build the fuzz targets with clang and libFuzzer in build-fuzz/ and run each
#                        for SECONDS (default 15, or GAMESTART_FUZZ_SECONDS); crashes are kept in
#                        build-fuzz/fuzz/<target>/
#   -- CTEST_ARGS...     everything after -- goes to ctest, e.g. ./test.sh -- -R Files
#                        or ./test.sh -- -R UpdateCoordinator --repeat until-fail:5
#   -h, --help           this help
#
# Environment:
#   JOBS                        parallel build and test jobs (default: the number of processors)
#   CMAKE_BUILD_PARALLEL_LEVEL  build jobs when JOBS is not set
#   CTEST_PARALLEL_LEVEL        test jobs when JOBS is not set
#   CI=true                     compiler warnings are errors
#   GAMESTART_FUZZ_SECONDS      the default of --fuzz
#   ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS   passed on; when unset the sanitizer passes stop at
#                               the first report (and check leaks under address)
set -euo pipefail
cd "$(dirname "$0")"

usage() { sed -n '2,3p' "$0" | sed 's/^# \{0,1\}//' >&2; echo "./test.sh --help tells more" >&2; exit 2; }

sanitize=""
fuzz=""
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize | --sanitize=*)
      if [ "$1" = --sanitize ]; then
        [ $# -ge 2 ] && [[ "$2" != -* ]] || { echo "test.sh: --sanitize takes address or thread" >&2; exit 2; }
        sanitize="$2"; shift 2
      else
        sanitize="${1#*=}"; shift
      fi
      case "$sanitize" in
        address | thread) ;;
        *) echo "test.sh: --sanitize takes address or thread, not '$sanitize'" >&2; exit 2 ;;
      esac ;;
    --fuzz)
      fuzz="${GAMESTART_FUZZ_SECONDS:-15}"; shift
      if [[ "${1:-}" =~ ^[0-9]+$ ]]; then fuzz="$1"; shift; fi ;;
    --) shift; ctest_args=("$@"); break ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown option $1" >&2; usage ;;
  esac
done
if [ -n "$fuzz" ] && { [ -n "$sanitize" ] || [ ${#ctest_args[@]} -gt 0 ]; }; then
  echo "test.sh: --fuzz runs alone (no --sanitize, no ctest arguments)" >&2
  exit 2
fi

. scripts/deps.sh
build_jobs="$(gamestart_jobs build)"
test_jobs="$(gamestart_jobs test)"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

if [ -n "$fuzz" ]; then
  gamestart_install "${GAMESTART_BUILD_DEPS[@]}" "${GAMESTART_FUZZ_DEPS[@]}"
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DGAMESTART_SANITIZE=fuzzer -DGAMESTART_WERROR="$werror" -DGAMESTART_BUILD_TESTS=OFF -DGAMESTART_BUILD_BENCH=OFF -DGAMESTART_BUILD_PLAYER=OFF >/dev/null
  cmake --build build-fuzz -j "$build_jobs"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  exec tests/fuzz/run.sh build-fuzz "$fuzz"
fi

case "$sanitize" in
  "") build=build ;;
  address) build=build-asan ;;
  thread) build=build-tsan ;;
esac

gamestart_install "${GAMESTART_BUILD_DEPS[@]}" "${GAMESTART_TEST_DEPS[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAMESTART_SANITIZE="$sanitize" \
  -DGAMESTART_WERROR="$werror" -DGAMESTART_BUILD_TESTS=ON -DGAMESTART_BUILD_BENCH=ON -DGAMESTART_BUILD_PLAYER=ON >/dev/null
cmake --build "$build" -j "$build_jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp}"
ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "${ctest_args[@]}"
