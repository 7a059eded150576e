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

gamestart_jobs() { nproc 2>/dev/null || echo 4; }
