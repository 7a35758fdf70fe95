#!/usr/bin/env python3
"""Whether a screen shows plasma's picture stretched (nearest) over WIDTH x HEIGHT: plasma's
palette indices never change, so every screen pixel whose source pixel has index i must show
the same colour as the others of index i. Prints the share of pixels that agree with their
index's most common colour, and the number of colours seen.
usage: windows_picture_match.py PLASMA.png SCREEN.rgb WIDTH HEIGHT"""
import collections
import struct
import sys
import zlib


def indices(path):
    data = open(path, "rb").read()
    at, deflated, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            deflated += body
        at += 12 + length
    rows = zlib.decompress(deflated)
    stride = width + 1
    assert all(rows[r * stride] == 0 for r in range(height)), "rows must be unfiltered"
    return width, height, [rows[r * stride + 1:(r + 1) * stride] for r in range(height)]


def main():
    source_width, source_height, source = indices(sys.argv[1])
    screen = open(sys.argv[2], "rb").read()
    width, height = int(sys.argv[3]), int(sys.argv[4])
    seen = collections.defaultdict(collections.Counter)
    for y in range(height):
        sy = (2 * y + 1) * source_height // (2 * height)
        for x in range(width):
            sx = (2 * x + 1) * source_width // (2 * width)
            at = 3 * (y * width + x)
            seen[source[sy][sx]][screen[at:at + 3]] += 1
    agreeing = sum(colours.most_common(1)[0][1] for colours in seen.values())
    distinct = len({colours.most_common(1)[0][0] for colours in seen.values()})
    print(f"{agreeing / (width * height):.4f} {distinct}")


main()
