# Sourced by run.sh and test.sh: installs the Debian packages that are missing, and only those.
gamestart_install() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and running need.
GAMESTART_BUILD_DEPS=(g++ cmake make pkg-config libcurl4-openssl-dev libzip-dev nlohmann-json3-dev libssl-dev openssl)
# What the tests need beyond that: GoogleTest, the real HTTP server, the fault server, zip tools.
GAMESTART_TEST_DEPS=(libgtest-dev libgmock-dev nginx libcpp-httplib-dev zip unzip)
# The fuzz pass: clang with libFuzzer and the sanitizer run-times.
GAMESTART_FUZZ_DEPS=(clang libclang-rt-dev)

# Parallelism: JOBS limits building and testing alike; otherwise CMAKE_BUILD_PARALLEL_LEVEL the
# build and CTEST_PARALLEL_LEVEL the tests; otherwise the number of processors.
#   gamestart_jobs [build|test]   (build when not given)
gamestart_jobs() {
  local own="${CMAKE_BUILD_PARALLEL_LEVEL:-}"
  [ "${1:-build}" = test ] && own="${CTEST_PARALLEL_LEVEL:-}"
  echo "${JOBS:-${own:-$(nproc 2>/dev/null || echo 4)}}"
}
# A bad value is refused once, here, rather than handed to make or ctest.
for _gamestart_var in JOBS CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL; do
  if [ -n "${!_gamestart_var:-}" ] && ! [[ "${!_gamestart_var}" =~ ^[1-9][0-9]*$ ]]; then
    echo "$_gamestart_var must be a whole number of jobs, at least 1 (it is '${!_gamestart_var}')" >&2
    return 2
  fi
done
unset _gamestart_var

# Builds TARGETS in BUILD for a bench run on its own: a new folder is configured for release,
# without the tests (whose packages a bench does not need).
#   gamestart_bench_build BUILD TARGET...
gamestart_bench_build() {
  local build="$1"; shift
  gamestart_install "${GAMESTART_BUILD_DEPS[@]}"
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DGAMESTART_BUILD_BENCH=ON -DGAMESTART_BUILD_PLAYER=ON >/dev/null
  else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGAMESTART_BUILD_TESTS=OFF -DGAMESTART_BUILD_BENCH=ON \
      -DGAMESTART_BUILD_PLAYER=ON >/dev/null
  fi
  cmake --build "$build" -j "$(gamestart_jobs build)" --target "$@" >/dev/null
}
