#!/usr/bin/env python3
"""Runs a command on a terminal of its own, every byte between it and this terminal delayed,
as over a slow link. Writes what the command sent to LOG, each read stamped with its time.
usage: slow_link.py ONE_WAY_MS LOG COMMAND..."""
import collections
import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty

delay = float(sys.argv[1]) / 1000
log = open(sys.argv[2], "wb")
size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
pid, master = pty.fork()
if pid == 0:
    os.execvp(sys.argv[3], sys.argv[3:])
fcntl.ioctl(master, termios.TIOCSWINSZ, size)
saved = termios.tcgetattr(0)
tty.setraw(0)
start = time.monotonic()
# (due, bytes) on their way to the terminal and to the command
up, down = collections.deque(), collections.deque()
try:
    while True:
        now = time.monotonic()
        for queue, fd in ((up, 1), (down, master)):
            while queue and queue[0][0] <= now:
                os.write(fd, queue.popleft()[1])
        due = min([q[0][0] for q in (up, down) if q] or [now + 0.05])
        ready, _, _ = select.select([0, master], [], [], max(0.0, due - now))
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == master:
                if not data:
                    raise SystemExit
                log.write(b"%.3f " % (time.monotonic() - start) + data + b"\n")
                up.append((time.monotonic() + delay, data))
            elif data:
                down.append((time.monotonic() + delay, data))
finally:
    termios.tcsetattr(0, termios.TCSANOW, saved)
    _, status = os.waitpid(pid, 0)
    log.write(b"exit %d\n" % os.waitstatus_to_exitcode(status))
    log.close()
