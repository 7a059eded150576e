#!/usr/bin/env bash
# Runs every bench (download, unzip, MD5 check, start-up, content update) on a release build and
# writes one table of the figures, the peers and the machine into README.md between the lines
# "<!-- bench:begin -->" and "<!-- bench:end -->" (printed too).
# Usage: bench/run.sh [BUILD_DIR]   (default: build-bench)
# Environment: README (default README.md; "-" prints only), and what each bench takes (RUNS, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
gamestart_install "${GAMESTART_BUILD_DEPS[@]}" hyperfine aria2 curl nginx zip unzip libarchive-tools python3 time
build="${1:-build-bench}"
readme="${README:-README.md}"
if [ "$readme" != "-" ]; then
  grep -qx '<!-- bench:begin -->' "$readme" && grep -qx '<!-- bench:end -->' "$readme" ||
    { echo "run.sh: $readme has no <!-- bench:begin --> / <!-- bench:end --> lines" >&2; exit 2; }
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGAMESTART_BUILD_BENCH=ON -DGAMESTART_BUILD_PLAYER=ON \
  -DGAMESTART_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(gamestart_jobs)" --target bench_download bench_unzip bench_md5check gamestart_player sample_package \
  gamestart-content sample_content

out="$(mktemp -d "${TMPDIR:-/tmp}/gamestart-benchrun-XXXXXX")"
trap 'rm -rf "$out"' EXIT
for b in download unzip md5 startup update; do
  echo "== bench/$b.sh" >&2
  "bench/$b.sh" "$build" | tee "$out/$b.txt"
done

peer() { "$@" 2>&1 | head -n 1 | tr -s ' ' | cut -c1-60; }
{
  echo "machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), $(nproc) cores," \
    "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)," \
    "$(. /etc/os-release && echo "$PRETTY_NAME"), $(date -u +%Y-%m-%d)"
  echo "peers: $(peer curl --version); $(peer aria2c --version); $(peer unzip -v); $(peer bsdtar --version);" \
    "$(peer md5sum --version); $(peer hyperfine --version)"
} >"$out/machine.txt"

python3 - "$out" >"$out/table.md" <<'PY'
import os, sys
out = sys.argv[1]
rows = []
for bench in ("download", "unzip", "md5", "startup", "update"):
    for line in open(os.path.join(out, bench + ".txt")):
        line = line.strip()
        if not line:
            continue
        tokens = line.split()
        first = next((i for i, t in enumerate(tokens) if t.startswith(("ours=", "fresh="))), 0)
        shape, figures = " ".join(tokens[:first]).rstrip(":"), " ".join(tokens[first:])
        rows.append("| `bench/%s.sh` | %s | %s |" % (bench, shape, figures))
machine = open(os.path.join(out, "machine.txt")).read().split("\n")
print("Figures of `bench/run.sh` (seconds are wall time; ratio is ours / fastest peer):")
print()
print("| bench | shape | figures |")
print("|---|---|---|")
print("\n".join(rows))
print()
for line in machine:
    if line:
        print("- " + line)
PY
cat "$out/table.md"
[ "$readme" = "-" ] && exit 0
python3 - "$readme" "$out/table.md" <<'PY'
import sys
readme, table = sys.argv[1], open(sys.argv[2]).read().rstrip("\n")
lines = open(readme).read().split("\n")
begin, end = lines.index("<!-- bench:begin -->"), lines.index("<!-- bench:end -->")
open(readme, "w").write("\n".join(lines[:begin + 1] + table.split("\n") + lines[end:]))
PY
echo "written into $readme" >&2
