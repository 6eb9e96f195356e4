#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on its inputs: the entries in the order given, each
stamped with one time (seconds since 1970, UTC), the same permissions, the same compression.

    make_zip.py OUT.zip SECONDS NAME=PATH...
"""
import sys
import time
import zipfile


def main():
    out, seconds, entries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    # DOS time stamps start in 1980 and count in steps of two seconds.
    stamp = time.gmtime(max(seconds, 315532800))[:6]
    with zipfile.ZipFile(out, "w") as archive:
        for entry in entries:
            name, path = entry.split("=", 1)
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as data:
                archive.writestr(info, data.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main())
