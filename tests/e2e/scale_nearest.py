#!/usr/bin/env python3
"""The 320x200 picture SOURCE as a window shows it with the nearest filter: scaled into an area
of a WIDTHxHEIGHT picture, destination pixel d of the area reading source pixel
floor(d * source size / area size) on each axis, black around it. ImageMagick does the file
formats.
usage: scale_nearest.py SOURCE WIDTHxHEIGHT AREA OUT (AREA as WxH+X+Y)"""
import re
import subprocess
import sys

source, size, area, out = sys.argv[1:]
width, height = map(int, size.split("x"))
area_width, area_height, left, top = map(int, re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", area).groups())
pixels = subprocess.run(["convert", source, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
source_width, source_height = 320, 200
assert len(pixels) == source_width * source_height * 3

black = bytes(3)
picture = bytearray()
columns = [d * source_width // area_width for d in range(area_width)]
for y in range(height):
    if top <= y < top + area_height:
        row = (y - top) * source_height // area_height * source_width
        middle = b"".join(pixels[(row + c) * 3:(row + c) * 3 + 3] for c in columns)
        picture += black * left + middle + black * (width - left - area_width)
    else:
        picture += black * width
subprocess.run(["convert", "-size", size, "-depth", "8", "rgb:-", out], input=bytes(picture), check=True)
