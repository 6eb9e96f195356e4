#!/usr/bin/env python3
"""Reads resources out of a PE file (as Windows' resource loader finds them).

    pe_resources.py version EXE          the version resource's strings, "Key=Value" per line,
                                         then FileVersion=a.b.c.d from its fixed part
    pe_resources.py extract EXE TYPE ID OUT   writes resource TYPE/ID (numbers) to OUT

Exit status 1 when the resource is missing or the file is not a PE image.
"""
import struct
import sys

RT_VERSION = 16


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    out = []
    for i in range(count):
        name, _, virtual, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        out.append((name.rstrip(b"\0"), virtual, raw_size, raw))
    return out


def resources(data):
    """{(type, id): bytes} for numbered types and ids, first language of each."""
    rsrc = next((s for s in sections(data) if s[0] == b".rsrc"), None)
    if rsrc is None:
        return {}
    _, virtual, _, raw = rsrc

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, raw + offset + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", data, raw + offset + 16 + 8 * i)
            yield key, target

    found = {}
    for type_id, type_target in entries(0):
        if type_id & 0x80000000 or not type_target & 0x80000000:
            continue
        for res_id, res_target in entries(type_target & 0x7FFFFFFF):
            if res_id & 0x80000000 or not res_target & 0x80000000:
                continue
            _, leaf = next(entries(res_target & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, raw + leaf)
            start = rva - virtual + raw
            found[(type_id, res_id)] = data[start:start + size]
    return found


def version_strings(block):
    """Key=Value pairs of a VS_VERSIONINFO block, and the file version of its fixed part."""
    pairs = {}

    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", block, offset)
        end = offset + length
        key_end = offset + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[offset + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        if kind == 1 and value_length:
            text = block[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
            pairs[key] = text
            value += 2 * value_length
        elif key == "VS_VERSION_INFO":
            signature, _, ms, ls = struct.unpack_from("<IIII", block, value)
            if signature == 0xFEEF04BD:
                pairs["FileVersion (fixed)"] = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
            value += value_length
        child = (value + 3) & ~3
        while child + 6 <= end:
            child_length = struct.unpack_from("<H", block, child)[0]
            if child_length == 0:
                break
            node(child)
            child = (child + child_length + 3) & ~3

    node(0)
    return pairs


def main():
    command, exe = sys.argv[1], sys.argv[2]
    with open(exe, "rb") as f:
        data = f.read()
    try:
        found = resources(data)
    except (ValueError, struct.error) as error:
        print(f"{exe}: {error}", file=sys.stderr)
        return 1
    if command == "version":
        block = next((v for (t, _), v in sorted(found.items()) if t == RT_VERSION), None)
        if block is None:
            print(f"{exe}: no version resource", file=sys.stderr)
            return 1
        for key, value in version_strings(block).items():
            print(f"{key}={value}")
        return 0
    if command == "extract":
        key = (int(sys.argv[3]), int(sys.argv[4]))
        if key not in found:
            print(f"{exe}: no resource {key}", file=sys.stderr)
            return 1
        with open(sys.argv[5], "wb") as out:
            out.write(found[key])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
