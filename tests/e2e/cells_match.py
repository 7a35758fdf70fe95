#!/usr/bin/env python3
"""Whether a terminal's screenshot shows the cells a PPM of half-cells asks for.

usage: cells_match.py SCREENSHOT.ppm EXPECTED.ppm BORDER
EXPECTED has a pixel a half-cell (columns x 2 rows); the cell size is the screenshot's, less
BORDER pixels each side, over the cell count. Each half is read a quarter of a cell from its
outer edge, away from the line between the halves. Prints the count of wrong halves and the
first few; exits 1 if any.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", path
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + 3 * width * height]


def main():
    shot_width, shot_height, shot = read_ppm(sys.argv[1])
    columns, halves, expected = read_ppm(sys.argv[2])
    border = int(sys.argv[3])
    rows = halves // 2
    cell_width = (shot_width - 2 * border) // columns
    cell_height = (shot_height - 2 * border) // rows
    wrong = []
    for half in range(halves):
        row, lower = divmod(half, 2)
        y = border + row * cell_height + (cell_height * 3 // 4 if lower else cell_height // 4)
        for column in range(columns):
            x = border + column * cell_width + cell_width // 2
            got = shot[3 * (y * shot_width + x):3 * (y * shot_width + x) + 3]
            want = expected[3 * (half * columns + column):3 * (half * columns + column) + 3]
            if got != want:
                wrong.append((row, column, "lower" if lower else "upper", tuple(got), tuple(want)))
    print(len(wrong), "wrong halves of", halves * columns, "".join(
        "; cell %d,%d %s shows %s, not %s" % w for w in wrong[:3]))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
