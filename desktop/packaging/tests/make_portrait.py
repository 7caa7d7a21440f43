#!/usr/bin/env python3
"""Writes a plain drawn stand-in for a portrait as a 24-bit BMP: a skin-toned oval head with darker
hair on a light grey background, the head's top at y = 0.22 H and its chin at y = 0.62 H.

Usage: make_portrait.py OUT [WIDTH HEIGHT]   (default 800 x 1000)
"""
import struct
import sys


def colour(x, y, w, h):
    cx, cy, rx, ry = w / 2, 0.42 * h, 0.15 * w, 0.2 * h
    inside = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
    if inside:
        return (60, 40, 30) if y < cy - 0.12 * h else (205, 160, 130)
    return (232, 232, 228)


def main():
    out = sys.argv[1]
    w, h = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (800, 1000)
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in reversed(range(h)):  # BMP rows go bottom to top
        row = bytearray()
        for x in range(w):
            r, g, b = colour(x + 0.5, y + 0.5, w, h)
            row += bytes((b, g, r))
        row += b"\0" * (stride - w * 3)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(out, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main()
