#!/usr/bin/env python3
"""exe_resources.py EXE: the executable carries its icon, version
information and the manifest that makes it per-monitor high-DPI aware.
Prints the resource types it found."""
import struct
import sys

# The resource directory's first level lists the types by number.
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resource_types(data):
    """The types in the first level of the .rsrc section's directory, or None."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_header = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_header
    for i in range(sections):
        name, _, _, _, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            named, ids = struct.unpack_from("<HH", data, raw + 12)
            return [struct.unpack_from("<I", data, raw + 16 + 8 * k)[0] for k in range(named + ids)]
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    # Version strings are UTF-16; the manifest is UTF-8 text.
    for text in ("ProductName", "ハルモア", "0.1.0"):
        assert text.encode("utf-16-le") in data, text
    assert b"PerMonitorV2" in data
    types = resource_types(data)
    if types is None:
        sys.exit("no .rsrc section")
    assert all(t in types for t in (RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST)), types
    print("exe_resource_types:", sorted(types))


if __name__ == "__main__":
    main()
