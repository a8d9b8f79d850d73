#!/usr/bin/env bash
# The web version's font subset draws every character the game can draw
# exactly as the full face does (tests/web/font_subset_check.cpp).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/platform/deps.sh"
check=$1
full=$HARMOA_FONT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/platform/web/font_subset" "$root/src" "$full" "$work/subset.otf" 2>/dev/null
"$root/platform/web/font_subset" "$root/src" --list >"$work/list"
grep -qx "$(printf '%d' "'ハ")" "$work/list" || { echo "FAIL: ハ is not among the game's characters"; exit 1; }
"$check" "$full" "$work/subset.otf" <"$work/list"
