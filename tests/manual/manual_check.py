#!/usr/bin/python3
"""Checks the HTML manual as a package ships it.

    manual_check.py dir FOLDER MANUAL   a file tree (dist/web, an install prefix)
    manual_check.py zip FILE MANUAL     the Windows zip
    manual_check.py deb FILE MANUAL     a Debian package (read with dpkg-deb)
    ... --from PAGE                     and PAGE, in the package, links to both pages

MANUAL is the manual's folder inside the package (for example manual,
harmoa/manual, usr/share/doc/harmoa). For each language it requires the page,
every picture the page names, present in the package and identical to
docs/screenshots, the same pictures in the same order as the Markdown shows,
the page's heading, and a stylesheet that is in the package; and nothing that
runs or leads out: no script, no event handler, no frame or object, no URL
with a scheme or a host, in the pages or the stylesheet.
"""
import html.parser
import io
import os
import posixpath
import re
import subprocess
import sys
import tarfile
import zipfile

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
LANGS = ("ja", "en")
OUTSIDE = re.compile(r"^\s*([a-zA-Z][a-zA-Z0-9+.-]*:|//|\\\\)")
URL_ATTRS = {"href", "src", "srcset", "action", "formaction", "data", "poster", "background",
             "cite", "longdesc", "manifest", "ping", "xlink:href"}
RUNNING_TAGS = {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "base",
                "form", "svg", "math", "template", "noscript"}


class Package:
    """Names (relative, '/'-separated) and contents of one package's files."""

    def __init__(self, kind, where):
        self.files = {}
        if kind == "dir":
            for folder, _, names in os.walk(where):
                for name in names:
                    path = os.path.join(folder, name)
                    rel = os.path.relpath(path, where).replace(os.sep, "/")
                    self.files[rel] = lambda p=path: open(p, "rb").read()
        elif kind == "zip":
            z = zipfile.ZipFile(where)
            for info in z.infolist():
                if not info.is_dir():
                    self.files[info.filename] = lambda n=info.filename: z.read(n)
        elif kind == "deb":
            tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", where], check=True,
                                 stdout=subprocess.PIPE).stdout
            t = tarfile.open(fileobj=io.BytesIO(tar))
            for member in t.getmembers():
                if member.isfile():
                    name = posixpath.normpath(member.name)
                    self.files[name] = lambda m=member: t.extractfile(m).read()
        else:
            sys.exit(__doc__)

    def has(self, name):
        return name in self.files

    def read(self, name):
        return self.files[name]()


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.pictures, self.stylesheets, self.links, self.faults = [], [], [], []
        self.h1, self._in_h1 = "", False

    def handle_starttag(self, tag, attrs):
        attrs = [(k.lower(), v or "") for k, v in attrs]
        if tag in RUNNING_TAGS:
            self.faults.append("a <%s> element" % tag)
        if tag == "meta" and any(k == "http-equiv" and v.lower() == "refresh" for k, v in attrs):
            self.faults.append("a meta refresh")
        for k, v in attrs:
            if k.startswith("on"):
                self.faults.append("an event handler %s=" % k)
            if k == "style" and style_faults(v):
                self.faults.append("a style attribute fetching %s" % v)
            if k in URL_ATTRS and OUTSIDE.match(v):
                self.faults.append("an outside URL %s=%s" % (k, v))
        a = dict(attrs)
        if tag == "img":
            self.pictures.append(a.get("src", ""))
        elif tag == "link":
            if "stylesheet" in a.get("rel", "").split():
                self.stylesheets.append(a.get("href", ""))
            else:
                self.faults.append("a <link rel=%s>" % a.get("rel", ""))
        elif tag == "a" and "href" in a:
            self.links.append(a["href"])
        elif tag == "style":
            self.faults.append("an inline <style> element")
        elif tag == "h1":
            self._in_h1 = True

    def handle_endtag(self, tag):
        if tag == "h1":
            self._in_h1 = False

    def handle_data(self, data):
        if self._in_h1:
            self.h1 += data


def style_faults(css):
    return re.findall(r"url\s*\(|@import|expression\s*\(|behavior\s*:|-moz-binding", css, re.I)


def markdown_pictures(lang):
    with open(os.path.join(DOCS, "manual.%s.md" % lang), encoding="utf-8") as f:
        text = f.read()
    heading = re.search(r"^# (.+)$", text, re.M).group(1).strip()
    return re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", text), heading


def check(package, manual):
    faults = []
    manual = posixpath.normpath(manual.strip("/"))
    for lang in LANGS:
        before = len(faults)
        name = posixpath.normpath(posixpath.join(manual, "manual.%s.html" % lang))
        if not package.has(name):
            faults.append("%s is not in the package" % name)
            continue
        page = Page()
        page.feed(package.read(name).decode("utf-8"))
        page.close()
        faults += ["%s has %s" % (name, f) for f in page.faults]

        def inside(url, what):
            target = posixpath.normpath(posixpath.join(manual, url.split("#")[0]))
            if OUTSIDE.match(url) or target.startswith("../") or not package.has(target):
                faults.append("%s names %s %s, which is not in the package" % (name, what, url))
                return None
            return target

        want, heading = markdown_pictures(lang)
        if page.pictures != want:
            faults.append("%s shows %s, its Markdown %s" % (name, page.pictures, want))
        for src in page.pictures:
            target = inside(src, "the picture")
            source = os.path.join(DOCS, src)
            if target and os.path.isfile(source) and package.read(target) != open(source, "rb").read():
                faults.append("%s's picture %s differs from docs/%s" % (name, src, src))
        if not page.stylesheets:
            faults.append("%s has no stylesheet" % name)
        for href in page.stylesheets:
            target = inside(href, "the stylesheet")
            if target and style_faults(package.read(target).decode("utf-8")):
                faults.append("the stylesheet %s fetches something" % target)
        for href in page.links:
            inside(href, "the link")
        if page.h1.strip() != heading:
            faults.append("%s's heading is '%s', its Markdown's '%s'" % (name, page.h1.strip(), heading))
        if len(faults) == before:
            print("ok: %s: %d pictures, all in the package; no script, no outside link" %
                  (name, len(page.pictures)))
    return faults


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hrefs = []

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.hrefs += [v for k, v in attrs if k == "href" and v]


def linked_from(package, manual, page):
    """The manual's pages that PAGE links to, where those links lead."""
    if not package.has(page):
        return ["%s is not in the package" % page]
    links = Links()
    links.feed(package.read(page).decode("utf-8"))
    targets = {posixpath.normpath(posixpath.join(posixpath.dirname(page), h.split("#")[0]))
               for h in links.hrefs if not OUTSIDE.match(h)}
    faults = []
    for lang in LANGS:
        want = posixpath.normpath(posixpath.join(manual, "manual.%s.html" % lang))
        if want not in targets:
            faults.append("%s does not link to %s" % (page, want))
    if not faults:
        print("ok: %s links to the manual's pages" % page)
    return faults


def main():
    args = sys.argv[1:]
    pages = []
    while len(args) > 3 and args[-2] == "--from":
        pages.append(args[-1])
        args = args[:-2]
    if len(args) != 3:
        sys.exit(__doc__)
    kind, where, manual = args
    package = Package(kind, where)
    faults = check(package, manual)
    for page in pages:
        faults += linked_from(package, posixpath.normpath(manual.strip("/")), page)
    for f in faults:
        print("manual_check: FAIL: %s: %s" % (where, f), file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
