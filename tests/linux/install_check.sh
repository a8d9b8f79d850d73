#!/bin/sh
# Installs a build into a scratch prefix and checks it as a desktop would use
# it: the layout, the validators' verdict on the desktop entry and the
# AppStream metainfo, the installed game started from an unrelated folder,
# and the launcher's own logic once the tree has been moved elsewhere.
#
# usage: install_check.sh BUILD_DIR SOURCE_DIR
# Needs desktop-file-validate (desktop-file-utils), appstreamcli (appstream)
# and, for the HTML manual, python3-markdown.

# "a && b || fail" is meant: it fails when either check fails.
# shellcheck disable=SC2015
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
    exit 2
fi
build=$(cd -- "$1" && pwd -P) || exit 2
src=$(cd -- "$2" && pwd -P) || exit 2
id=io.github.harmoa.Harmoa

fail() {
    echo "install_check: FAIL: $*" >&2
    exit 1
}
say() { echo "ok: $*"; }

need_tool() {  # command, Debian package
    command -v "$1" >/dev/null 2>&1 ||
        fail "$1 is not installed (Debian package $2); ./test installs it"
}
need_tool desktop-file-validate desktop-file-utils
need_tool appstreamcli appstream
need_tool timeout coreutils
need_tool od coreutils

tmp=$(mktemp -d) || fail "cannot make a scratch folder"
trap 'rm -rf "$tmp"' EXIT
# A prefix with a space and Japanese in it catches unquoted paths anywhere
# in the launcher or the install rules.
prefix="$tmp/pre fix ハルモア"

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log" >&2
    fail "cmake --install $build failed"
}

# --- layout ---------------------------------------------------------------

launcher="$prefix/bin/harmoa"
game="$prefix/libexec/harmoa/harmoa"
data="$prefix/share/harmoa/dat"
run="$prefix/share/harmoa/run"

[ -f "$launcher" ] && [ -x "$launcher" ] || fail "no executable launcher at bin/harmoa"
[ "$(head -n 1 "$launcher")" = "#!/bin/sh" ] || fail "bin/harmoa is not a POSIX sh script"
sh -n "$launcher" || fail "bin/harmoa does not parse as sh"
grep -q '@[A-Z_]*@' "$launcher" && fail "bin/harmoa still holds unconfigured @...@ placeholders"
say "launcher bin/harmoa"

[ -f "$game" ] && [ -x "$game" ] || fail "no executable game at libexec/harmoa/harmoa"
[ "$(od -An -c -N4 "$game" | tr -d ' ')" = '177ELF' ] || fail "libexec/harmoa/harmoa is not an ELF program"
say "game binary libexec/harmoa/harmoa"

list_files() {  # folder: its files, hidden ones left out, one per line
    (cd -- "$1" && find . -type f ! -name '.*' | LC_ALL=C sort)
}
list_files "$src/dat" >"$tmp/dat.want"
list_files "$data" >"$tmp/dat.got" 2>/dev/null || fail "no data folder at share/harmoa/dat"
[ -s "$tmp/dat.want" ] || fail "the source's dat/ holds no files"
if ! cmp -s "$tmp/dat.want" "$tmp/dat.got"; then
    diff "$tmp/dat.want" "$tmp/dat.got" >&2
    fail "share/harmoa/dat differs from dat/ in file names (< source, > installed)"
fi
while IFS= read -r f; do
    cmp -s "$src/dat/$f" "$data/$f" || fail "installed $f differs from dat/$f"
done <"$tmp/dat.want"
say "$(wc -l <"$tmp/dat.want") data files in share/harmoa/dat, identical to dat/"

[ -f "$prefix/share/man/man6/harmoa.6" ] || fail "no man page at share/man/man6/harmoa.6"
say "man page share/man/man6/harmoa.6"

[ -d "$run" ] || fail "no folder share/harmoa/run for the game to run in"
[ -z "$(ls -A "$run")" ] || fail "share/harmoa/run is not empty"
say "empty share/harmoa/run beside dat/"

# Width and height are the big-endian words at bytes 16 and 20, inside the
# IHDR chunk that must follow the signature.
png_check() {  # file, expected side in pixels
    [ -f "$1" ] || fail "missing icon $1"
    sig=$(od -An -tx1 -N16 "$1" | tr -d ' \n')
    [ "$sig" = 89504e470d0a1a0a0000000d49484452 ] || fail "$1 is not a PNG"
    # shellcheck disable=SC2046  # the eight byte values are wanted as words
    set -- "$1" "$2" $(od -An -tu1 -j16 -N8 "$1")
    w=$(( ($3 << 24) | ($4 << 16) | ($5 << 8) | $6 ))
    h=$(( ($7 << 24) | ($8 << 16) | ($9 << 8) | ${10} ))
    [ "$w" -eq "$2" ] && [ "$h" -eq "$2" ] || fail "$1 is ${w}x$h, expected $2x$2"
}
for side in 48 256; do
    icon="$prefix/share/icons/hicolor/${side}x$side/apps/$id.png"
    png_check "$icon" "$side"
    cmp -s "$icon" "$src/platform/linux/icons/${side}x$side.png" ||
        fail "installed ${side}x$side icon differs from platform/linux/icons/${side}x$side.png"
    say "icon ${side}x$side"
done

# --- desktop entry and metainfo -------------------------------------------

desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$desktop" ] || fail "missing share/applications/$id.desktop"
[ -f "$metainfo" ] || fail "missing share/metainfo/$id.metainfo.xml"

out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || {
    printf '%s\n' "$out" >&2
    fail "desktop-file-validate rejects $id.desktop"
}
say "desktop-file-validate: no errors, no warnings"

key() {  # key, group (the main one unless given)
    sed -n "/^\[${2:-Desktop Entry}\]\$/,/^\[/s/^$1=//p" "$desktop"
}
[ "$(key Exec)" = harmoa ] || fail "Exec= is '$(key Exec)', expected the launcher's name harmoa"
[ "$(key Icon)" = "$id" ] || fail "Icon= is '$(key Icon)', expected $id, the installed icons' name"
[ "$(key Name)" = ハルモア ] || fail "Name= is '$(key Name)', expected ハルモア"
[ "$(key Terminal)" = false ] || fail "Terminal= is '$(key Terminal)', expected false"
say "desktop entry starts bin/harmoa and names the installed icon"
[ "$(key Actions)" = "online;manual;" ] || fail "Actions= is '$(key Actions)', expected online;manual;"
[ "$(key Exec 'Desktop Action online')" = "harmoa --online" ] ||
    fail "the online action's Exec= is '$(key Exec 'Desktop Action online')', expected harmoa --online"
[ "$(key Exec 'Desktop Action manual')" = "harmoa --manual" ] ||
    fail "the manual action's Exec= is '$(key Exec 'Desktop Action manual')', expected harmoa --manual"
say "desktop entry's actions run harmoa --online and harmoa --manual"

# The HTML manual and its pictures, as the packages ship them.
/usr/bin/python3 "$src/tests/manual/manual_check.py" dir "$prefix" share/doc/harmoa ||
    fail "the installed manual in share/doc/harmoa is incomplete or unsafe"

if ! appstreamcli validate --no-net "$metainfo" >"$tmp/as.log" 2>&1; then
    cat "$tmp/as.log" >&2
    fail "appstreamcli validate rejects $id.metainfo.xml"
fi
# Errors and warnings fail; infos and pedantic notes are style only.
grep -E '^(E|W):' "$tmp/as.log" >&2 && fail "appstreamcli validate warns about $id.metainfo.xml"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $id.desktop"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
grep -m 1 '<release ' "$metainfo" | grep -q "<release version=\"$version\" date=\"[0-9-]*\"" ||
    fail "the metainfo's newest release is not a dated release $version, the project's version"
say "appstreamcli validate --no-net: $(tail -n 1 "$tmp/as.log")"

# --- the installed game, started from elsewhere -----------------------------

play() {  # program, log stem: a few frames, then the window is closed
    (cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout --preserve-status -k 10 -s INT 3 "$1" >"$tmp/$2.out" 2>"$tmp/$2.err")
}
play "$launcher" game
status=$?
if grep -q 'cannot load' "$tmp/game.err"; then
    cat "$tmp/game.err" >&2
    fail "the installed game, started from / through bin/harmoa, could not load its data"
fi
if [ "$status" -ne 0 ]; then
    cat "$tmp/game.err" >&2
    fail "the installed game ended with status $status, expected 0 once its window was closed"
fi
say "installed launcher started from / ran the game, loaded every file and closed with 0"

# The same binary without the launcher must miss its data, or the check
# above would pass whatever the working directory was.
play "$game" bare
grep -q '^harmoa: cannot load' "$tmp/bare.err" ||
    fail "the game run bare from / did not report missing data, so the data check proves nothing"
say "control: the game run bare from / reports missing data"

# --- the launcher's logic, the tree moved, a stand-in for the game ----------

moved="$tmp/moved tree"
mv -- "$prefix" "$moved" || fail "cannot move the install tree"
cat >"$moved/libexec/harmoa/harmoa" <<'EOF'
#!/bin/sh
{
    pwd -P
    [ -f "../dat/img/board/ハルモア.png" ] && echo data-found || echo data-missing
    echo "$SDL_VIDEO_X11_WMCLASS"
    echo "$#"
    for a in "$@"; do echo "[$a]"; done
} >"$HARMOA_FAKE_REPORT"
exit 7
EOF
chmod +x "$moved/libexec/harmoa/harmoa"
moved_real=$(cd -- "$moved" && pwd -P)
{
    echo "$moved_real/share/harmoa/run"
    echo data-found
    echo "$id"
    echo 3
    echo '[two words]'
    echo '[]'
    echo '[*]'
} >"$tmp/fake.want"

launch_check() {  # how, folder to start in, command...
    how=$1 dir=$2
    shift 2
    rm -f "$tmp/fake.got"
    (cd -- "$dir" && env -u SDL_VIDEO_X11_WMCLASS HARMOA_FAKE_REPORT="$tmp/fake.got" \
        "$@" 'two words' '' '*')
    status=$?
    [ "$status" -eq 7 ] || fail "launcher $how: exit status $status, expected the game's 7"
    [ -f "$tmp/fake.got" ] || fail "launcher $how: the game was never started"
    if ! cmp -s "$tmp/fake.want" "$tmp/fake.got"; then
        diff "$tmp/fake.want" "$tmp/fake.got" >&2
        fail "launcher $how: wrong working folder, data or arguments (< expected, > got)"
    fi
    say "launcher $how: runs in share/harmoa/run, finds ../dat, passes arguments and status"
}
launch_check "by full path from /" / "$moved/bin/harmoa"
launch_check "by relative path" "$moved/share" ../bin/harmoa
launch_check "through PATH" / env PATH="$moved/bin:$PATH" harmoa
mkdir "$tmp/links" && ln -s "$moved/bin/harmoa" "$tmp/links/harmoa" || fail "cannot make a symlink"
launch_check "through a symlink" "$tmp/links" ./harmoa

# harmoa --manual opens the manual in the desktop's language, through
# xdg-open (a stand-in here that notes what it was given), and never the game.
mkdir "$tmp/fakebin" || fail "cannot make a folder"
cat >"$tmp/fakebin/xdg-open" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$HARMOA_FAKE_OPENED"
EOF
chmod +x "$tmp/fakebin/xdg-open"
manual_opens() {  # expected language, then the locale variables to set
    want=$1
    shift
    rm -f "$tmp/opened" "$tmp/fake.got"
    (cd / && env -u LC_ALL -u LC_MESSAGES -u LANG PATH="$tmp/fakebin:$PATH" HARMOA_FAKE_OPENED="$tmp/opened" \
        HARMOA_FAKE_REPORT="$tmp/fake.got" "$@" "$moved/bin/harmoa" --manual) ||
        fail "harmoa --manual with '$*' failed"
    [ ! -e "$tmp/fake.got" ] || fail "harmoa --manual with '$*' started the game"
    [ -f "$tmp/opened" ] || fail "harmoa --manual with '$*' never ran xdg-open"
    [ "$(wc -l <"$tmp/opened")" -eq 1 ] || fail "harmoa --manual gave xdg-open: $(cat "$tmp/opened")"
    opened=$(readlink -f -- "$(cat "$tmp/opened")")
    [ "$opened" = "$moved_real/share/doc/harmoa/manual.$want.html" ] ||
        fail "harmoa --manual with '$*' opened $(cat "$tmp/opened"), expected share/doc/harmoa/manual.$want.html"
}
manual_opens ja LANG=ja_JP.UTF-8
manual_opens en LANG=en_GB.UTF-8
manual_opens en LANG=C
manual_opens en
manual_opens ja LC_ALL=ja_JP.UTF-8 LANG=C
manual_opens en LC_MESSAGES=C.UTF-8 LANG=ja_JP.UTF-8
say "launcher --manual opens manual.ja.html on a Japanese desktop, manual.en.html elsewhere"
rm "$moved/share/doc/harmoa/manual.en.html"
err=$( (cd / && env -u LC_ALL -u LC_MESSAGES LANG=C PATH="$tmp/fakebin:$PATH" HARMOA_FAKE_OPENED="$tmp/opened" \
    "$moved/bin/harmoa" --manual) 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "launcher --manual without the manual: status $status, expected 1"
printf '%s\n' "$err" | grep -q 'manual is not installed' || fail "launcher --manual without the manual says: $err"
say "launcher --manual without the manual says so: $err"

rmdir "$moved/share/harmoa/run"
err=$( (cd / && HARMOA_FAKE_REPORT=/dev/null "$moved/bin/harmoa") 2>&1 >/dev/null)
status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 7 ] || fail "launcher without its run folder: status $status, expected a failure of its own"
printf '%s\n' "$err" | grep -q 'cannot enter' || fail "launcher without its run folder says: $err"
say "launcher without its run folder refuses to start the game: $err"

echo "install_check: all passed"
