#!/usr/bin/env python3
"""Draws the application icon: a white head and shoulders on a brand-blue rounded square.

Usage: tools/make_icon.py [OUT [SIDE]]   (default desktop/assets/icon64.png, 64 px)
The drawing is laid out on a 64-unit square and scaled to SIDE, so every size shows the same picture
(the window icon is 64 px, the splash and About icon 256 px).

Only the standard library: the PNG is written with zlib and struct. Each pixel is the mean of 8 x 8
samples, so the edges are smooth; the output is byte-for-byte the same on every run.
"""
import struct
import sys
import zlib

SIZE = 64
SAMPLES = 8
BLUE = (47, 111, 214)
WHITE = (255, 255, 255)
CORNER = 14.0


def in_rounded_square(x, y):
    # Distance past the inner square whose corners are the arc centres.
    dx = max(CORNER - x, x - (SIZE - CORNER), 0.0)
    dy = max(CORNER - y, y - (SIZE - CORNER), 0.0)
    return dx * dx + dy * dy <= CORNER * CORNER


def in_person(x, y):
    head = (x - 32.0) ** 2 + (y - 24.5) ** 2 <= 11.0 ** 2
    # The shoulders: the top of an ellipse whose lower part the rounded square cuts off.
    shoulders = ((x - 32.0) / 22.0) ** 2 + ((y - 62.0) / 21.0) ** 2 <= 1.0
    return head or shoulders


def pixel(px, py, unit):
    coverage = 0
    person = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) * unit
            y = (py + (sy + 0.5) / SAMPLES) * unit
            if in_rounded_square(x, y):
                coverage += 1
                if in_person(x, y):
                    person += 1
    if coverage == 0:
        return (0, 0, 0, 0)
    white = person / coverage
    rgb = tuple(round(b + (w - b) * white) for b, w in zip(BLUE, WHITE))
    return rgb + (round(255 * coverage / SAMPLES ** 2),)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "desktop/assets/icon64.png"
    side = int(sys.argv[2]) if len(sys.argv) > 2 else SIZE
    unit = SIZE / side
    rows = [[pixel(x, y, unit) for x in range(side)] for y in range(side)]
    with open(out, "wb") as f:
        f.write(png(side, side, rows))


if __name__ == "__main__":
    main()
