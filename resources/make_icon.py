#!/usr/bin/env python3
"""Draws the application icon and writes resources/tallowick.ico.

The mark: a blue rounded square with three white sound bars, the middle one tallest, so that it
still reads at 16 pixels. Each size is rendered on its own grid with 4 x 4 supersampling; the
256-pixel image is stored as PNG, the others as 32-bit BMP images with an all-clear AND mask.
Run: python3 resources/make_icon.py [output.ico]
"""
import struct
import sys
import zlib

SIZES = [256, 128, 96, 64, 48, 40, 32, 24, 20, 16]
SUPERSAMPLE = 4
BACKGROUND = (0x29, 0x4F, 0xC2)
MARK = (0xFF, 0xFF, 0xFF)

# Shapes in unit coordinates (0..1): (left, top, right, bottom, corner radius).
TILE = (0.03, 0.03, 0.97, 0.97, 0.22)
BARS = [
    (0.1875, 0.375, 0.3125, 0.625, 0.06),
    (0.4375, 0.1875, 0.5625, 0.8125, 0.06),
    (0.6875, 0.3125, 0.8125, 0.6875, 0.06),
]


def inside(shape, x, y):
    left, top, right, bottom, radius = shape
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def snap(shape, size):
    """Puts bar edges on whole pixels at small sizes, so the bars stay crisp."""
    left, top, right, bottom, radius = shape
    if size > 48:
        return shape
    def px(v):
        return round(v * size) / size
    return (px(left), px(top), px(right), px(bottom), radius)


def render(size):
    """Returns rows of (r, g, b, a) tuples, top row first."""
    bars = [snap(b, size) for b in BARS]
    rows = []
    steps = [(k + 0.5) / SUPERSAMPLE for k in range(SUPERSAMPLE)]
    total = SUPERSAMPLE * SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            tile = mark = 0
            for sy in steps:
                y = (py + sy) / size
                for sx in steps:
                    x = (px + sx) / size
                    if inside(TILE, x, y):
                        tile += 1
                        if any(inside(b, x, y) for b in bars):
                            mark += 1
            alpha = tile / total
            if tile == 0:
                row.append((0, 0, 0, 0))
                continue
            share = mark / tile
            colour = tuple(round(BACKGROUND[c] * (1 - share) + MARK[c] * share) for c in range(3))
            row.append(colour + (round(alpha * 255),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + b"\0" * (mask_row * size)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/tallowick.ico"
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(rows) if size == 256 else bmp(rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        dim = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(directory + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
