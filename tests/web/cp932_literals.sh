#!/usr/bin/env bash
# The browser build compiles the game from a copy of src/ whose literals are
# written out as CP932 bytes (platform/web/encode_literals.py), because its
# compiler has no CP932 execution character set. Here every game source is
# compiled both ways with GCC: the objects must be byte for byte the same,
# so every text and path holds the same bytes in both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/utf8" "$work/cp932"
cp -r "$root/src" "$work/utf8/src"
# Forms the game does not use yet but a text may take: quotes and escapes
# beside Japanese, a digit or hex letter right after it, a comment with a
# quote in it, a character literal, a digit separator.
cat >"$work/utf8/src/tricky.cpp" <<'CPP'
// a "quoted" comment with ハ and an apostrophe's
/* block "comment" ' ハルモア */
const char* a = "\"ハ\"\\ルモア";
const char* b = "ハ1ルF\x41モ\101ア";
const char* c = "％d／ー" "ア" /* ハ */ "１";
const int d = 1'000;
const char e = 'A';
const char* f = "'ハ'" ;
extern const char* const all[] = {a, b, c, f};
CPP
compared=0
changed=0
python3 "$root/platform/web/encode_literals.py" "$work/utf8/src" "$work/cp932/src"
for f in $(cd "$root/src" && find . -name '*.cpp' -not -path './kit/*' -not -path './net/*' | sort) ./tricky.cpp; do
    (cd "$work/utf8" && g++ -std=c++17 -O0 -g0 -finput-charset=UTF-8 -fexec-charset=CP932 -Isrc -c "src/$f" -o a.o)
    (cd "$work/cp932" && g++ -std=c++17 -O0 -g0 -Isrc -c "src/$f" -o b.o)
    cmp -s "$work/utf8/a.o" "$work/cp932/b.o" || { echo "FAIL: $f compiles to other bytes"; exit 1; }
    grep -qP '[^\x00-\x7F]' "$work/utf8/src/$f" && changed=$((changed + 1))
    compared=$((compared + 1))
done
# The check means something only if the copy really differs from the source.
[ "$changed" -gt 0 ] || { echo "FAIL: no source with non-ASCII text was compared"; exit 1; }
diff -rq "$work/utf8/src" "$work/cp932/src" >/dev/null && { echo "FAIL: the copy is the same as the source"; exit 1; }
echo "$compared game sources compile to the same objects ($changed of them hold Japanese text)"
