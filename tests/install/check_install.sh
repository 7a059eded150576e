#!/usr/bin/env bash
# Installs the build into a temp prefix: both programs run from bin/, and a scratch project builds
# against the library with find_package.
set -euo pipefail
build_dir="$1"; source_dir="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
# Both programs land in bin/ and find the installed library by themselves (no LD_LIBRARY_PATH).
for program in gamestart gamestart-content; do
  if [ ! -x "$work/prefix/bin/$program" ]; then
    echo "check_install: $program is not installed in bin/" >&2
    exit 1
  fi
  if ! env -u LD_LIBRARY_PATH "$work/prefix/bin/$program" --help >"$work/help.txt"; then
    echo "check_install: the installed $program --help failed" >&2
    exit 1
  fi
  grep -q "$program" "$work/help.txt" || { echo "check_install: $program --help says nothing of itself" >&2; exit 1; }
done
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" "$work/consumer/consumer"
# And as a subdirectory of another project.
cmake -S "$source_dir/tests/install/subdir" -B "$work/subdir" -DGAMESTART_SOURCE="$source_dir" >/dev/null
cmake --build "$work/subdir" -j4 >/dev/null
"$work/subdir/consumer"
