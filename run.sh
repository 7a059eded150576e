#!/usr/bin/env bash
# Builds gamestart and runs the player on the sample content; extra arguments go to the player.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
gamestart_install "${GAMESTART_BUILD_DEPS[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAMESTART_BUILD_TESTS=OFF -DGAMESTART_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(gamestart_jobs)" --target gamestart_player
exec build/src/player/gamestart "$@"
