#!/usr/bin/env bash
# Builds gamestart and runs the player on the sample content; extra arguments go to the player
# (./run.sh --help lists them). JOBS or CMAKE_BUILD_PARALLEL_LEVEL limits the build's parallel
# jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
jobs="$(gamestart_jobs build)"
gamestart_install "${GAMESTART_BUILD_DEPS[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAMESTART_BUILD_TESTS=OFF -DGAMESTART_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$jobs" --target gamestart_player
exec build/src/player/gamestart "$@"
