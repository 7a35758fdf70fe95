#!/usr/bin/env python3
# CPU share of one core and bytes a second of a program in a pty that answers the graphics
# queries as a terminal does (200 x 60 cells of 6 x 13 pixels), builds interleaved, rounds of
# SECONDS each after WARM_UP seconds (default 5: the first whole image goes out at the rate the
# first answers measured); the terminal itself is not counted.
# usage: pixel_cpu.py SECONDS ROUNDS TERMINAL BUILD_DIR... -- PROGRAM [ARGS...]
#   TERMINAL: xterm (sixel, 1024 shared registers), xterm256, xterm16 (256, 16 of them), private (sixel,
#   256 private registers), kitty (its images), cells (answers nothing: --pixels=off)
# With VALGRIND=1 each run is under callgrind and its instructions, start-up included, are
# printed instead.
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import termios
import time

ANSWERS = {
    'xterm': b'\x1b[?1;0;1024S\x1b[?2;0;1000;1000S\x1b[?1070;1$y\x1b[?5;2$y\x1bP>|XTerm(379)\x1b\\',
    'xterm256': b'\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?1070;1$y\x1b[?5;2$y\x1bP>|XTerm(379)\x1b\\',
    'xterm16': b'\x1b[?1;0;16S\x1b[?2;0;1000;1000S\x1b[?1070;1$y\x1b[?5;2$y\x1bP>|XTerm(379)\x1b\\',
    'private': b'\x1b[?1;0;256S\x1b[?1070;0$y\x1bP>|foot(1.13.1)\x1b\\',
    'kitty': b'\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\',
    'cells': b'',
}


def cpu_seconds(pid):
    """User and system time of a process so far."""
    fields = open(f'/proc/{pid}/stat').read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def run(seconds, terminal, command, warm_up):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(TERM='xterm-256color', COLORTERM='truecolor', LANG='C.UTF-8')
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 60, 200, 1200, 780))
    written, start, tail, counting = 0, time.monotonic(), b'', False
    while True:
        now = time.monotonic()
        if not counting and now - start >= warm_up:
            counting, written, cpu_start, start_count = True, 0, cpu_seconds(pid), now
        if counting and now - start_count >= seconds:
            break
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            continue
        try:
            data = os.read(fd, 1 << 16)
        except OSError:
            break
        written += len(data)
        # Requests split between reads are found in the last few bytes before.
        seen, skip = tail + data, len(tail)
        tail = seen[-3:]
        # A DA1 request ends every round of queries; a status request (CSI 5n) each frame.
        for _ in [m for m in re.finditer(rb'\x1b\[c', seen) if m.end() > skip]:
            os.write(fd, ANSWERS[terminal] + (b'\x1b[?63;1;4c' if terminal != 'cells' else b'\x1b[?62;1c'))
        for _ in [m for m in re.finditer(rb'\x1b\[5n', seen) if m.end() > skip]:
            os.write(fd, b'\x1b[0n')
    elapsed = time.monotonic() - start_count
    share = 100 * (cpu_seconds(pid) - cpu_start) / elapsed
    os.write(fd, b'q')
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                os.read(fd, 1 << 16)
            except OSError:
                break
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            return share, written / elapsed / 1000
    os.kill(pid, 9)
    os.wait4(pid, 0)
    return share, written / elapsed / 1000


def main():
    seconds, rounds, terminal = float(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    split = sys.argv.index('--')
    builds, command = sys.argv[4:split], sys.argv[split + 1:]
    valgrind = os.environ.get('VALGRIND') == '1'
    for r in range(rounds):
        for build in builds:
            program = [os.path.join(build, command[0])] + command[1:]
            out = f'/tmp/pixel_cpu.callgrind.{os.getpid()}'
            if valgrind:
                program = ['valgrind', '--tool=callgrind', f'--callgrind-out-file={out}'] + program
            share, kb = run(seconds, terminal, program, float(os.environ.get('WARM_UP', '5')))
            if valgrind:
                total = subprocess.run(['callgrind_annotate', out], capture_output=True, text=True).stdout
                found = re.search(r'([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS', total)
                os.remove(out)
                print(f'round {r + 1} {build:30} {terminal:8} {found.group(1) if found else "?"} instructions, {kb:.1f} KB/s')
            else:
                print(f'round {r + 1} {build:30} {terminal:8} CPU {share:5.2f} % of one core, {kb:7.1f} KB written a second')
            sys.stdout.flush()


main()
