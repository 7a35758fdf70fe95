#!/usr/bin/env python3
"""Runs COMMAND in a pty of its own and relays between it and this terminal, answering as
kitty does what a terminal without images (tmux) does not: the kitty graphics protocol's query
(ESC _G i=ID,...,a=q,... ESC \\) with OK, and the palette (OSC 4 queries from a palette of its
own, which OSC 4 sets change); the images themselves the terminal drops. Everything else goes
through unchanged, and the window size follows this terminal's.
usage: kitty_answers.py COMMAND [ARG...]"""
import fcntl
import os
import pty
import re
import select
import signal
import sys
import termios
import tty

graphics_query = re.compile(rb"\x1b_Gi=(\d+),[^\x1b]*a=q[^\x1b]*\x1b\\")
palette_sequence = re.compile(rb"\x1b\]4;([^\x07\x1b]*)(?:\x07|\x1b\\)")
unfinished = re.compile(rb"\x1b(?:_G|\]4;)[^\x07\x1b]*(?:\x1b)?$")
palette = [(n, 255 - n, n * 7 % 256) for n in range(256)]


def answers(output):
    """The answers to the queries in output, applying its palette sets."""
    out = b""
    for match in graphics_query.finditer(output):
        out += b"\x1b_Gi=" + match.group(1) + b";OK\x1b\\"
    for match in palette_sequence.finditer(output):
        items = match.group(1).split(b";")
        for index, colour in zip(items[0::2], items[1::2]):
            n = int(index)
            if colour == b"?":
                out += b"\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\" % (n, *[v for c in palette[n] for v in (c, c)])
            elif colour.startswith(b"rgb:"):
                palette[n] = tuple(int(c[:2], 16) for c in colour[4:].split(b"/"))
    return out


def copy_size(master):
    size = fcntl.ioctl(sys.stdin.fileno(), termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)


pid, master = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
copy_size(master)
signal.signal(signal.SIGWINCH, lambda *_: copy_size(master))
saved = termios.tcgetattr(sys.stdin.fileno())
tty.setraw(sys.stdin.fileno())
tail = b""  # the end of the output so far, for a query split across reads
try:
    while True:
        try:
            ready = select.select([sys.stdin.fileno(), master], [], [])[0]
        except InterruptedError:
            continue
        if sys.stdin.fileno() in ready:
            data = os.read(sys.stdin.fileno(), 4096)
            if not data:
                break
            os.write(master, data)
        if master in ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            os.write(sys.stdout.fileno(), data)
            seen = tail + data
            # What may be the start of a query cut off by this read waits for the next.
            cut = unfinished.search(seen)
            tail = seen[cut.start():][-4096:] if cut else b""
            reply = answers(seen[:cut.start()] if cut else seen)
            if reply:
                os.write(master, reply)
finally:
    termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, saved)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
