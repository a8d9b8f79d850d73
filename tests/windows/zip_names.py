#!/usr/bin/env python3
"""zip_names.py ZIP: every name in ZIP that is not plain ASCII carries the
zip's UTF-8 flag (bit 11), so Windows' own unzip reads the data's Japanese
names right. Prints how many there are; fails when there are none."""
import sys
import zipfile


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    names = [i for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.filename.isascii()]
    assert names and all(i.flag_bits & 0x800 for i in names), names[:3]
    print("zip_utf8_names:", len(names))


if __name__ == "__main__":
    main()
