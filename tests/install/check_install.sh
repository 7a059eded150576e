#!/usr/bin/env bash
# Installs the built library into a temp prefix and builds a scratch project against it with find_package.
set -euo pipefail
build_dir="$1"; source_dir="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" "$work/consumer/consumer"
# And as a subdirectory of another project.
cmake -S "$source_dir/tests/install/subdir" -B "$work/subdir" -DGAMESTART_SOURCE="$source_dir" >/dev/null
cmake --build "$work/subdir" -j4 >/dev/null
"$work/subdir/consumer"
