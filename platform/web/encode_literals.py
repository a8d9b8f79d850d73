#!/usr/bin/env python3
"""Copies a source tree, writing every non-ASCII character inside a string or
character literal as CP932 bytes in octal escapes.

The game stores its texts and paths as CP932. GCC turns the UTF-8 literals
into CP932 itself (-fexec-charset=CP932); clang, and so Emscripten, only
knows UTF-8, so its builds compile this copy instead. The bytes come from
glibc's iconv, the converter GCC uses, so both builds hold the same strings.
Comments and code outside literals are copied as they are.

    encode_literals.py SOURCE_DIR OUTPUT_DIR
Only files whose result changed are written, so a build redoes only those.
"""
import os
import subprocess
import sys


def literals(text):
    """(start, end) of the body of every string and character literal."""
    i, n = 0, len(text)
    spans = []
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise ValueError("unterminated comment")
            i = j + 2
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            raise ValueError("raw string literals are not supported")
        elif c in "\"'":
            # A quote inside an identifier-like token (1'000 digit separators)
            # is not a literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                elif text[j] == "\n":
                    raise ValueError("unterminated literal at offset %d" % i)
                j += 1
            if j >= n:
                raise ValueError("unterminated literal at offset %d" % i)
            spans.append((i + 1, j))
            i = j + 1
        else:
            i += 1
    return spans


def to_cp932(chars):
    out = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=chars.encode("utf-8"),
                         capture_output=True, check=False)
    if out.returncode != 0:
        raise ValueError("not representable in CP932: %r" % chars)
    return out.stdout


def encode(text):
    spans = [s for s in literals(text) if any(ord(ch) > 127 for ch in text[s[0]:s[1]])]
    if not spans:
        return text
    # One iconv call per file: every run of non-ASCII characters, NUL apart.
    runs = []
    for a, b in spans:
        k = a
        while k < b:
            if ord(text[k]) > 127:
                m = k
                while m < b and ord(text[m]) > 127:
                    m += 1
                runs.append((k, m))
                k = m
            else:
                k += 1
    encoded = to_cp932("\0".join(text[a:b] for a, b in runs)).split(b"\0")
    if len(encoded) != len(runs):
        raise ValueError("iconv changed the number of runs")
    pieces, last = [], 0
    for (a, b), raw in zip(runs, encoded):
        pieces.append(text[last:a])
        # Octal escapes end after three digits, so a digit or letter after
        # them cannot be read into the escape as it would after \x.
        pieces.append("".join("\\%03o" % byte for byte in raw))
        last = b
    pieces.append(text[last:])
    return "".join(pieces)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            try:
                result = encode(text)
            except ValueError as e:
                sys.exit("%s: %s" % (path, e))
            out = os.path.join(dst, os.path.relpath(path, src))
            try:
                with open(out, encoding="utf-8") as f:
                    if f.read() == result:
                        continue
            except FileNotFoundError:
                pass
            os.makedirs(os.path.dirname(out), exist_ok=True)
            with open(out, "w", encoding="utf-8") as f:
                f.write(result)


if __name__ == "__main__":
    main()
