#!/usr/bin/env bash
# Times a large content update through the player: a signed set of the sample game's module and N
# small random files, served by nginx on 127.0.0.1.
#   fresh    the player on an empty data folder: the whole set is fetched and verified
#   same     the player on an empty data folder against a set the package already holds: the same
#            start (first-run unpacking included) with nothing to fetch
#   fetch    fresh - same
#   second   the next start on the fresh data folder: nothing to fetch, only the MD5 check
# beside the download pump's ceiling (18 completions a frame at 60 fps: files / 1080 s), curl
# --parallel --parallel-max 18 over the same files, and the check's floor (files x 1 ms / 4
# workers). One traced fresh start prints its phases to stderr.
# Usage: bench/update.sh [BUILD_DIR]   (default: build-bench; built when missing)
# Environment: N (default 3000), SIZE (bytes, default 4096), RUNS (default 3; medians count),
# TIMEOUT (seconds a player run may take, default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. bench/nginx.sh
gamestart_install nginx curl hyperfine python3 coreutils

build="${1:-build-bench}"
count="${N:-3000}"
size="${SIZE:-4096}"
runs="${RUNS:-3}"
limit="${TIMEOUT:-300}"
player="$build/src/player/gamestart"
tool="$build/tools/gamestart-content"
if [ ! -x "$player" ] || [ ! -x "$tool" ] || [ ! -d "$build/content-src" ] || [ ! -d "$build/package/Dll" ]; then
  gamestart_install "${GAMESTART_BUILD_DEPS[@]}"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGAMESTART_BUILD_BENCH=ON -DGAMESTART_BUILD_PLAYER=ON \
    -DGAMESTART_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(gamestart_jobs)" --target gamestart_player sample_package gamestart-content \
    sample_content >/dev/null
fi
build="$(cd "$build" && pwd)"
player="$build/src/player/gamestart"
tool="$build/tools/gamestart-content"

bench_work_dir update

echo "publishing $count files of $size bytes in $work ..." >&2
mkdir -p "$work/src" "$work/tmp"
cp -r "$build/content-src/." "$work/src/"
head -c $((count * size)) /dev/urandom | (cd "$work/src" && split -b "$size" -a "$(((${#count} > 4) ? ${#count} : 4))" -d - f)
"$tool" keygen "$work/content.key" "$work/content_public_key.pem" >/dev/null
"$tool" publish --key "$work/content.key" --asset-version 1 --content-version 1 "$work/src" "$work/www" >/dev/null
# The package's own modules as a set: every entry matches its packaged copy, so nothing is fetched.
"$tool" publish --key "$work/content.key" --asset-version 1 --content-version 1 "$build/package/Dll" \
  "$work/www/same" >/dev/null
files=$(find "$work/src" -type f | wc -l)

bench_nginx_start "$work" "$work/www"

# --frames stops a run that stalls while frames still tick; timeout one that stops ticking.
start() {
  echo "timeout -k 5 $limit $player --package $build/package --data $1 --asset-url ${2:-$base}" \
    "--content-key $work/content_public_key.pem --fps 60 --frames $((limit * 60)) --yes"
}

# One traced fresh start: every output line stamped from process start, then the phases.
# shellcheck disable=SC2046 # the command is split into its words on purpose
python3 - "$files" $(start "$work/data") --verbose <<'PY' >&2
import re, subprocess, sys, time
argv = sys.argv[2:]  # the file count is the first argument
t0 = time.monotonic()
lines = []
with subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace") as p:
    for line in p.stdout:
        lines.append((time.monotonic() - t0, line.rstrip("\n")))
end = time.monotonic() - t0
if p.returncode != 0 or not any(l.endswith(" running") for _, l in lines):
    sys.exit("\n".join(l for _, l in lines[-20:]) + "\nthe traced start failed with status %d" % p.returncode)

def first(pattern, after=0.0):
    for t, line in lines:
        if t >= after and re.search(pattern, line):
            return t
    return None

# Phase ends in order; a phase that did not happen takes no time. The private check is two passes
# of the pool when files are missing: the check, and the recheck before the packaged copies are read.
marks = [("list", r"update: accepted content version"),
         ("check_private", r"下载文件|update: downloading "),
         ("check_packaged", r"update: downloading "),
         # Each file is verified as it arrives: the download ends with the modules loading.
         ("download_and_verify", r"update: loaded "),
         ("first_run_unpack", None)]
at, parts = 0.0, []
for name, pattern in marks:
    t = end if pattern is None else first(pattern, at)
    t = at if t is None else t
    parts.append("%s=%.2fs" % (name, t - at))
    at = t
print("traced fresh start: total=%.2fs " % end + " ".join(parts))
PY

# Everything arrived whole; the second start below then has nothing to fetch.
diff -rq "$work/src" "$work/data/Dll" >/dev/null || { echo "the private copies differ from the published files" >&2; exit 1; }

hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/second.json" \
  -n second "$(start "$work/data")" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
[ "$(grep -c 'update: downloading ' "$work/data/gamestart.log")" = 1 ] ||
  { echo "a second start downloaded again" >&2; exit 1; }

hyperfine --style none --runs "$runs" --export-json "$work/fresh.json" --prepare "rm -rf $work/fresh" \
  -n fresh "$(start "$work/fresh")" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
diff -rq "$work/src" "$work/fresh/Dll" >/dev/null || { echo "a fresh start left different files" >&2; exit 1; }

hyperfine --style none --runs "$runs" --export-json "$work/same.json" --prepare "rm -rf $work/same" \
  -n same "$(start "$work/same" "$base/same")" >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
! grep -q 'update: downloading ' "$work/same/gamestart.log" ||
  { echo "a start against the package's own set downloaded" >&2; exit 1; }

# The same files with curl, the same 18 at a time.
(cd "$work/src" && find . -type f -printf 'url = "%P"\n' | sort) |
  sed "s|^url = \"|url = \"$base/Android/1/Dll/|" > "$work/urls.curl"
curl_run="curl --parallel --parallel-max 18 -s -f --remote-name-all --output-dir $work/curl -K $work/urls.curl"
hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/curl.json" \
  --prepare "rm -rf $work/curl; mkdir -p $work/curl" -n curl "$curl_run" >/dev/null 2>"$work/hyperfine.err" ||
  { cat "$work/hyperfine.err" >&2; exit 1; }
diff -rq "$work/src" "$work/curl" >/dev/null || { echo "curl's files differ from the published ones" >&2; exit 1; }

label="${count}x$( ((size % 1024 == 0)) && echo "$((size / 1024))KiB" || echo "${size}B")"
python3 - "$label" "$files" "$work/fresh.json" "$work/same.json" "$work/second.json" "$work/curl.json" <<'PY'
import json, sys
label, files = sys.argv[1], int(sys.argv[2])
fresh, same, second, curl = (json.load(open(p))["results"][0]["median"] for p in sys.argv[3:7])
fetch = fresh - same
ceiling = files / 18 / 60      # the pump starts at most 18 completions a frame
floor = files * 0.001 / 4      # the check pauses 1 ms after each file, on four workers
print("%s fresh=%.3fs same=%.3fs fetch=%.3fs ceiling=%.2fs curl=%.3fs second=%.3fs second_floor=%.3fs"
      " second_of_floor=%.3f of_ceiling=%.3f"
      % (label, fresh, same, fetch, ceiling, curl, second, floor, second / floor, fetch / ceiling))
PY
