#!/usr/bin/env bash
# Times the player from process start to the hand-over (the sample game ends the run as soon as
# it has been handed control), on the sample package:
#   nothing to do   the version is recorded, so nothing is copied or unpacked; the peer is a bare
#                   start of the same program (`gamestart --help`), the floor of any start
#   fresh install   an empty data folder: the packaged archive is copied and unpacked; the peer is
#                   the same copy and unpack by hand (`cp` then `unzip -q -o -j`)
# Usage: bench/startup.sh [BUILD_DIR]   (default: build; the player and sample package built when
# missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
gamestart_install hyperfine unzip python3
build="${1:-build}"
[ -x "$build/src/player/gamestart" ] && [ -f "$build/package/assetBundle.zip" ] ||
  gamestart_bench_build "$build" gamestart_player sample_package
build="$(cd "$build" && pwd)"
player="$build/src/player/gamestart"
package="$build/package"
runs="${RUNS:-10}"
work="$(mktemp -d "${TMPDIR:-/tmp}/gamestart-startup-XXXXXX")"
trap 'rm -rf "$work"' EXIT

run="$player --package $package --data $work/data"
$run >/dev/null  # records the version: the later starts have nothing to do
hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/idle.json" \
  -n ours "$run" -n bare "$player --help" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/fresh.json" \
  --prepare "rm -rf $work/data $work/byhand; mkdir -p $work/byhand/Bundle" \
  -n ours "$run" \
  -n by-hand "cp $package/assetBundle.zip $work/byhand/ && unzip -q -o -j $work/byhand/assetBundle.zip -d $work/byhand/Bundle" \
  >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }

python3 - "$work/idle.json" "$work/fresh.json" "$(unzip -Z1 "$package/assetBundle.zip" | wc -l)" <<'PY'
import json, sys
def means(path):
    return {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
idle, fresh, entries = means(sys.argv[1]), means(sys.argv[2]), int(sys.argv[3])
print("nothing-to-do: ours=%.3fs bare-start=%.3fs above_bare=%.3fs" % (idle["ours"], idle["bare"], idle["ours"] - idle["bare"]))
# The unpacking step tests the copy and the pool once a second: two tests are the floor.
print("fresh-install(%d entries): ours=%.3fs cp+unzip=%.3fs poll_floor=2.000s ratio_to_floor=%.3f"
      % (entries, fresh["ours"], fresh["by-hand"], fresh["ours"] / 2.0))
PY
