#!/usr/bin/env python3
"""Draws the application icon (a rounded tile with a stylised T) at every size the build uses.

Run by hand when the icon changes; the outputs are committed. Writes PNG files with the standard
library only, plus the raw 32 x 32 RGBA pixels that become the default window icon.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TILE_TOP = (56, 189, 248)     # sky
TILE_BOTTOM = (99, 102, 241)  # indigo
MARK = (255, 255, 255)


def coverage(x, y, size):
    """Fraction of pixel (x, y) inside the rounded tile, by 4x4 supersampling."""
    r = size * 0.22
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            cx = min(max(px, r), size - r)
            cy = min(max(py, r), size - r)
            if (px - cx) ** 2 + (py - cy) ** 2 <= r * r:
                inside += 1
    return inside / 16


def in_mark(px, py, size):
    u, v = px / size, py / size
    bar = 0.24 <= u <= 0.76 and 0.24 <= v <= 0.36
    stem = 0.44 <= u <= 0.56 and 0.24 <= v <= 0.78
    return bar or stem


def pixel(x, y, size):
    a = coverage(x, y, size)
    if a == 0:
        return (0, 0, 0, 0)
    t = y / max(size - 1, 1)
    base = [round(TILE_TOP[i] * (1 - t) + TILE_BOTTOM[i] * t) for i in range(3)]
    m = sum(in_mark(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, size)
            for sy in range(4) for sx in range(4)) / 16
    rgb = [round(base[i] * (1 - m) + MARK[i] * m) for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], round(255 * a))


def rgba(size):
    return bytes(c for y in range(size) for x in range(size) for c in pixel(x, y, size))


def png(size, data):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    rows = b''.join(b'\x00' + data[y * size * 4:(y + 1) * size * 4] for y in range(size))
    ihdr = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(rows, 9))
            + chunk(b'IEND', b''))


def main():
    icons = ROOT / 'context' / 'icons'
    icons.mkdir(parents=True, exist_ok=True)
    small = rgba(32)
    (icons / 'icon-32.rgba').write_bytes(small)
    (icons / '32x32.png').write_bytes(png(32, small))
    (icons / '128x128.png').write_bytes(png(128, rgba(128)))
    large = png(256, rgba(256))
    (icons / '128x128@2x.png').write_bytes(large)
    # The hicolor theme's usual sizes, for the package.
    for size in (16, 48, 64):
        (icons / f'{size}x{size}.png').write_bytes(png(size, rgba(size)))
    (icons / '256x256.png').write_bytes(large)
    (ROOT / 'web' / 'public' / 'icon.png').write_bytes(large)
    return 0


if __name__ == '__main__':
    sys.exit(main())
