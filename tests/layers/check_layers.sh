#!/usr/bin/env bash
# Fails when a source file includes a layer above its own. Layers include downward only:
# engine <- content_update <- launcher <- player, game_support on engine, tools on
# content_update and engine. Headers are included from src/ as the root, so the first
# folder of an include names its layer; a "../" include is refused, as it would hide one.
#   check_layers.sh ROOT          check ROOT/src and ROOT/tools
#   check_layers.sh --self-check  plant one offender per rule in a temp tree, expect each caught
set -euo pipefail

layers="engine content_update game_support launcher player"
allowed() {  # the layers a folder may include
  case "$1" in
    src/engine) echo "engine" ;;
    src/content_update) echo "engine content_update" ;;
    src/game_support) echo "engine game_support" ;;
    src/launcher) echo "engine content_update launcher" ;;
    src/player) echo "engine content_update game_support launcher player" ;;
    tools) echo "engine content_update" ;;
  esac
}

check() {  # ROOT: prints each upward include, answers 1 when there is one
  local root="$1" bad=0 folder file line target layer
  for folder in src/engine src/content_update src/game_support src/launcher src/player tools; do
    [ -d "$root/$folder" ] || continue
    local ok; ok=" $(allowed "$folder") "
    while IFS= read -r -d '' file; do
      while IFS=: read -r line target; do
        if [[ "$target" == *../* ]]; then
          echo "$folder/${file#"$root/$folder/"}:$line: includes \"$target\": include from src/ as the root"
          bad=1
          continue
        fi
        layer="${target%%/*}"
        [[ " $layers " == *" $layer "* ]] || continue  # a system or third-party header
        if [[ "$ok" != *" $layer "* ]]; then
          echo "$folder/${file#"$root/$folder/"}:$line: includes \"$target\": $folder may include only $(allowed "$folder")"
          bad=1
        fi
      done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
                 sed -E 's/^([0-9]+):[^<"]*[<"]([^>"]+)[>"].*/\1:\2/')
    done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)
  done
  return $bad
}

self_check() {
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  # Each case: the planting file, its include, whether it offends.
  local cases=(
    "src/engine/A.h|content_update/X.h|yes"
    "src/engine/A.cpp|launcher/X.h|yes"
    "src/content_update/A.h|launcher/X.h|yes"
    "src/content_update/A.h|game_support/X.h|yes"
    "src/game_support/A.h|content_update/X.h|yes"
    "src/launcher/A.cpp|player/X.h|yes"
    "src/launcher/A.cpp|game_support/X.h|yes"
    "tools/a.cpp|launcher/X.h|yes"
    "tools/a.cpp|player/X.h|yes"
    "src/launcher/A.cpp|../player/X.h|yes"
    "src/engine/net/A.cpp|engine/ui/X.h|no"
    "src/content_update/A.cpp|engine/X.h|no"
    "src/launcher/A.cpp|content_update/X.h|no"
    "src/player/A.cpp|game_support/X.h|no"
    "tools/a.cpp|content_update/X.h|no"
    "src/engine/A.cpp|nlohmann/json.hpp|no"
  )
  local failed=0 c file target offends tree out status
  for c in "${cases[@]}"; do
    IFS='|' read -r file target offends <<<"$c"
    tree="$tmp/$RANDOM$RANDOM"
    mkdir -p "$tree/$(dirname "$file")"
    printf '#pragma once\n// #include "launcher/Commented.h"\n  #  include "%s"\n' "$target" >"$tree/$file"
    status=0
    out="$(check "$tree")" || status=$?
    if [ "$offends" = yes ] && { [ "$status" -eq 0 ] || [[ "$out" != *"$file:3:"* ]]; }; then
      echo "self-check: $file including $target was not caught" >&2
      failed=1
    elif [ "$offends" = no ] && [ "$status" -ne 0 ]; then
      echo "self-check: $file including $target was refused: $out" >&2
      failed=1
    fi
  done
  [ "$failed" -eq 0 ] && echo "self-check: every planted upward include caught, every allowed one passed"
  return $failed
}

case "${1:-}" in
  --self-check) self_check ;;
  -h | --help) sed -n '2,7p' "$0" ;;
  "") sed -n '2,7p' "$0" >&2; exit 2 ;;
  *)
    if check "$1"; then echo "layers: every include goes downward"; else exit 1; fi ;;
esac
