#!/usr/bin/env bash
# Runs a command with FOLDER on a filesystem of SIZE_KB kilobytes, then copies what the command
# left there into SAVE (a real folder) and exits with the command's status.
# The filesystem is a tmpfs in a mount namespace of its own, so nothing outside sees it. Where
# no mount namespace can be made, a file size limit (RLIMIT_FSIZE) on FOLDER itself stands in;
# the first line on stderr says which was used ("small disk: tmpfs" or "small disk: file size limit").
# Usage: small_disk.sh FOLDER SIZE_KB SAVE -- COMMAND...
set -uo pipefail
if [ "${1:-}" = "--inside" ]; then
  shift
  folder="$1" size="$2" save="$3"; shift 4
  mount --make-rprivate / 2>/dev/null
  mount -t tmpfs -o "size=${size}k,mode=0755" gamestart-small-disk "$folder" || exit 125
  echo "small disk: tmpfs" >&2
  "$@"
  rc=$?
  cp -a "$folder/." "$save/"
  exit $rc
fi
folder="$1" size="$2" save="$3"
[ "${4:-}" = "--" ] || { echo "usage: small_disk.sh FOLDER SIZE_KB SAVE -- COMMAND..." >&2; exit 2; }
mkdir -p "$folder" "$save"
if unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private "$0" --inside "$@"
  rc=$?
  [ $rc -eq 125 ] || exit $rc
fi
shift 4
echo "small disk: file size limit" >&2
# Writes past the limit then fail with EFBIG instead of killing the writer.
trap '' XFSZ
(ulimit -f "$size"; exec "$@")
rc=$?
cp -a "$folder/." "$save/"
exit $rc
