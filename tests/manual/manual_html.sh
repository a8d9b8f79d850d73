#!/bin/sh
# The manual the build renders (tools/manual_html) passes manual_check.py,
# and copies of it with one fault each fail it, each for its own reason: so
# the check that the packaging scripts run on the zip, the .deb and the web
# folder can tell a broken manual from a good one.
# Then that the web page links to the manual where the web folder has it.
#   manual_html.sh RENDERED_FOLDER
set -u
here=$(cd "$(dirname "$0")" && pwd)
rendered=${1:?usage: manual_html.sh RENDERED_FOLDER}
check="/usr/bin/python3 $here/manual_check.py"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "manual_html: FAIL: $*" >&2; exit 1; }

$check dir "$rendered" . || fail "the rendered manual in $rendered does not pass"

# fault name | what the check must say | shell command run in the copy
faults='missing picture|screenshots/cutin.png, which is not in the package|rm screenshots/cutin.png
a script|a <script> element|sed -i "s|</main>|<script>alert(1)</script></main>|" manual.ja.html
an outside link|an outside URL href=https://example.org/|sed -i "s|<main>|<main><a href=\"https://example.org/\">x</a>|" manual.en.html
a script URL|an outside URL href=javascript:alert(1)|sed -i "s|href=\"manual.en.html\"|href=\"javascript:alert(1)\"|" manual.ja.html
an event handler|an event handler onerror=|sed -i "s|<img |<img onerror=\"alert(1)\" |" manual.ja.html
a picture left out|shows [|sed -i "s|<img [^>]*victory.png[^>]*>||" manual.en.html
another picture|title.png differs from docs/|cp screenshots/battle.png screenshots/title.png
a stylesheet fetching|the stylesheet manual.css fetches something|echo "body { background: url(https://example.org/a.png) }" >>manual.css
no stylesheet|has no stylesheet|sed -i "/rel=\"stylesheet\"/d" manual.en.html
a lost heading|heading is|sed -i "s|<h1>.*</h1>|<h1>x</h1>|" manual.ja.html'
printf '%s\n' "$faults" | while IFS='|' read -r name says command; do
    rm -rf "$tmp/copy" && cp -r "$rendered" "$tmp/copy" || exit 1
    (cd "$tmp/copy" && eval "$command") || fail "could not make the fault: $name"
    if $check dir "$tmp/copy" . >"$tmp/out" 2>&1; then
        fail "the check passed a manual with $name"
    fi
    grep -qF -- "$says" "$tmp/out" || {
        cat "$tmp/out" >&2
        fail "with $name the check did not say: $says"
    }
    echo "ok: $name is caught"
done || exit 1

# The web page's links, against the folder platform/web/stage lays out: the
# page beside the manual's folder.
mkdir "$tmp/web" && cp "$here/../../platform/web/index.html" "$tmp/web/" && cp -r "$rendered" "$tmp/web/manual" ||
    exit 1
$check dir "$tmp/web" manual --from index.html || fail "the web page does not link to the manual it ships"
sed -i 's|manual/manual.en.html|manual/manual.en.htm|' "$tmp/web/index.html"
$check dir "$tmp/web" manual --from index.html >/dev/null 2>&1 && fail "the check missed a web page's broken link"
echo "manual_html: all passed"
