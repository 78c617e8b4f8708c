#!/usr/bin/env python3
"""Draws the TavoVPN application icon (a shield with a check mark) and writes tavovpn.ico with
seven sizes, each a PNG image inside the icon file. Standard library only.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 48, 64, 256]
SHIELD = (21, 101, 192)  # deep blue
EDGE = (13, 71, 161)
CHECK = (255, 255, 255)


def inside_shield(x, y):
    """x, y in 0..1. A shield: straight top, sides curving to a point at the bottom."""
    if y < 0.08 or y > 0.94:
        return False
    if y < 0.5:
        half = 0.40
    else:
        t = (y - 0.5) / 0.44
        half = 0.40 * (1 - t * t) ** 0.5
    return abs(x - 0.5) <= half


def on_check(x, y, width=0.075):
    """A check mark made of two strokes."""
    def near(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= width * width
    return near(0.32, 0.48, 0.45, 0.62) or near(0.45, 0.62, 0.70, 0.34)


def pixel(size, px, py):
    samples = 4
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) / size
            y = (py + (sy + 0.5) / samples) / size
            if not inside_shield(x, y):
                continue
            if on_check(x, y):
                colour = CHECK
            elif not inside_shield(0.5 + (x - 0.5) * 1.08, 0.5 + (y - 0.5) * 1.06):
                colour = EDGE
            else:
                colour = SHIELD
            acc[0] += colour[0]
            acc[1] += colour[1]
            acc[2] += colour[2]
            acc[3] += 1
    n = samples * samples
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return (round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
            round(255 * acc[3] / n))


def png(size):
    rows = b"".join(
        b"\0" + bytes(c for px in range(size) for c in pixel(size, px, py))
        for py in range(size))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    images = [png(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
