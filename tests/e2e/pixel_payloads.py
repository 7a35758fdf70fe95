#!/usr/bin/env python3
# Reads the pixel mode's images from the bytes a run sent (a pty's log) and checks them against
# the program's own --screenshot (an indexed PNG): pixel_payloads.py LOG SCREENSHOT [SHOT]
# Prints the mode (kitty, sixel or cells), then checks that the first image drawn after the
# picture's start shows the screenshot's palette indices pixel for pixel (kitty: the indexed
# PNG; sixel: every pixel drawn with its index's own register, the picture's rows repeated 5:6 at
# the image's whole multiple). With SHOT, a screenshot of the terminal's window (a PNG written by ImageMagick as
# RGB), it also checks that every index the image shows has one colour there, as the adapter
# shows it: the picture on the screen is the image's pixels, not a blend. With REGISTERS=N in
# the environment (a terminal of N sixel registers, fewer than the palette's 256), the image is
# checked instead to set every pixel with at most N registers, one register per index, and the
# screenshot to show only the registers' colours: those of the last whole images sent before
# byte SHOT_AT of the log (the log's size when the screenshot was taken). Exit 1 on a mismatch.
import os
import re
import struct
import sys
import zlib


def png_rows(data):
    """Width, height, bit depth's colour type, the unfiltered rows, the palette of a PNG."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    at, idat, palette = 8, b'', []
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour_type = struct.unpack('>IIBB', body[:10])
        elif kind == b'PLTE':
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    assert depth == 8, 'only 8-bit PNGs'
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        previous = row
    return width, height, channels, rows, palette


def sixel_registers(body, colours=None):
    """The register of each pixel a sixel image sets: {(x, y): register}, and its size; the
    registers' colours (sixel's percent) go into `colours`."""
    q = body.index(b'q')
    m = re.match(rb'"1;1;(\d+);(\d+)', body[q + 1:])
    width, height = int(m.group(1)), int(m.group(2))
    pixels, x, band, reg, at = {}, 0, 0, 0, q + 1 + m.end()
    while at < len(body):
        c = body[at:at + 1]
        if c == b'#':
            m = re.match(rb'#(\d+)(;2;\d+;\d+;\d+)?', body[at:])
            reg = int(m.group(1))
            if m.group(2) is not None and colours is not None:
                colours[reg] = tuple(int(v) for v in m.group(2).split(b';')[2:])
            at += m.end()
            continue
        if c == b'$':
            x = 0
        elif c == b'-':
            x, band = 0, band + 6
        else:
            repeat = 1
            if c == b'!':
                m = re.match(rb'!(\d+)', body[at:])
                repeat = int(m.group(1))
                at += m.end()
            bits = body[at] - 63
            for _ in range(repeat):
                for i in range(6):
                    if bits & (1 << i):
                        pixels[(x, band + i)] = reg
                x += 1
        at += 1
    return width, height, pixels


def main():
    log = open(sys.argv[1], 'rb').read()
    _, _, _, rows, palette = png_rows(open(sys.argv[2], 'rb').read())
    indices = [list(row) for row in rows]
    shot = png_rows(open(sys.argv[3], 'rb').read()) if len(sys.argv) > 3 else None
    failures = 0
    kitty = re.search(rb'\x1b_Ga=T,f=100,[^;]*;', log)
    sixel = re.search(rb'\x1bP0;1;0q"1;1;\d+;\d+', log)
    if kitty:
        print('mode kitty')
        payload, at = b'', kitty.start()
        while True:
            end = log.index(b'\x1b\\', at)
            command = log[at + 3:end]
            keys, data = command.split(b';', 1)
            payload += data
            if b'm=0' in keys:
                break
            at = log.index(b'\x1b_G', end)
        import base64
        width, height, channels, image, _ = png_rows(base64.b64decode(payload))
        wrong = sum(image[y][x] != indices[y][x] for y in range(height) for x in range(width))
        print(f'kitty image {width}x{height}, {wrong} pixels unlike the screenshot')
        failures += wrong != 0 or (width, height) != (320, 200)
    elif sixel:
        print('mode sixel')
        # The cursor's cell before the image: where it is drawn.
        moves = re.findall(rb'\x1b\[(\d+);(\d+)H', log[:sixel.start()])
        row, column = (int(n) for n in moves[-1])
        body = log[sixel.start() + 2:log.index(b'\x1b\\', sixel.start())]
        colours = {}
        width, height, pixels = sixel_registers(body, colours)
        scale = width // 320
        registers = int(os.environ.get('REGISTERS', '0'))
        wrong = 0
        if registers:
            # Every pixel set with a defined register, at most `registers` of them, and one
            # register for all the pixels of an index.
            register_of = {}
            for y in range(height):
                source_row = (y // scale) * 200 // 240
                for x in range(width):
                    reg = pixels.get((x, y))
                    index = indices[source_row][x // scale]
                    wrong += reg is None or reg not in colours or register_of.setdefault(index, reg) != reg
            used = set(pixels.values())
            print(f'sixel image {width}x{height} at scale {scale}, cell {column},{row}: {len(used)} registers '
                  f'for {len(register_of)} indices, {wrong} pixels unset, undefined or unlike their index')
            failures += wrong != 0 or len(used) > registers or max(used) >= registers
        else:
            # Each index drawn with a register of its own, the same for all its pixels (the
            # registers may be numbered otherwise than the indices).
            register_of, index_of = {}, {}
            for y in range(height):
                source_row = (y // scale) * 200 // 240
                for x in range(width):
                    reg, index = pixels.get((x, y)), indices[source_row][x // scale]
                    wrong += reg is None or register_of.setdefault(index, reg) != reg or index_of.setdefault(reg, index) != index
            print(f'sixel image {width}x{height} at scale {scale}, cell {column},{row}: {wrong} pixels unlike the screenshot')
        failures += wrong != 0 or width != 320 * scale or height != 240 * scale
        if shot:
            # Where the image is in the window: the cell size from the window's size is not known
            # here, so the image's corner is found as the first pixel of the picture's area.
            shot_width, shot_height, channels, shot_rows, _ = shot
            cell_width, cell_height = int(sys.argv[4]), int(sys.argv[5])
            left, top = (column - 1) * cell_width + int(sys.argv[6]), (row - 1) * cell_height + int(sys.argv[7])
            shown = {}
            for y in range(0, height):
                source_row = (y // scale) * 200 // 240
                shot_row = shot_rows[top + y]
                for x in range(width):
                    colour = tuple(shot_row[(left + x) * channels:(left + x) * channels + 3])
                    shown.setdefault(indices[source_row][x // scale], set()).add(colour)
            mixed = sum(len(c) > 1 for c in shown.values())
            print(f'screenshot: {len(shown)} indices, {mixed} of them in more than one colour')
            failures += mixed != 0
            if registers:
                # Each colour on the screen is one of the registers' values (percent to 8 bits,
                # within a step of the rounding) in the last eight images before the screenshot:
                # under load (make test) xterm's window once showed colours of none of the last
                # three, its drawing some images behind the bytes it had read.
                shot_at = int(os.environ.get('SHOT_AT', len(log)))
                starts = [m.start() for m in re.finditer(rb'\x1bP0;1;0q"1;1;%d;%d' % (width, height), log[:shot_at])]
                values = []
                for start in starts[-8:]:
                    recent = {}
                    sixel_registers(log[start + 2:log.index(b'\x1b\\', start)], recent)
                    values += [tuple(round(v * 255 / 100) for v in c) for c in recent.values()]
                strange = {c for seen in shown.values() for c in seen
                           if not any(all(abs(a - b) <= 1 for a, b in zip(c, v)) for v in values)}
                print(f'screenshot: {len(strange)} colours that are no register\'s value')
                failures += len(strange) != 0
    else:
        print('mode cells')
    sys.exit(1 if failures else 0)


main()
