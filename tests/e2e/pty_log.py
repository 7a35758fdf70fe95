#!/usr/bin/env python3
# Runs a command on a pty of its own inside this terminal and logs every byte it writes:
# pty_log.py LOG COMMAND... The pty has this terminal's size (cells and pixels) and follows
# its resizes; keys pass through. Exits with the command's exit code.
import fcntl, os, pty, select, signal, sys, termios, tty

log_path, command = sys.argv[1], sys.argv[2:]
pid, master = pty.fork()
if pid == 0:
    os.execvp(command[0], command)

def copy_size(*_):
    try:
        size = fcntl.ioctl(sys.stdin.fileno(), termios.TIOCGWINSZ, b'\0' * 8)
        fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    except OSError:
        pass

copy_size()
signal.signal(signal.SIGWINCH, copy_size)
saved = termios.tcgetattr(sys.stdin.fileno())
tty.setraw(sys.stdin.fileno())
with open(log_path, 'wb') as log:
    try:
        while True:
            try:
                ready, _, _ = select.select([master, sys.stdin.fileno()], [], [])
            except InterruptedError:
                continue
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                log.write(data)
                os.write(sys.stdout.fileno(), data)
            if sys.stdin.fileno() in ready:
                data = os.read(sys.stdin.fileno(), 4096)
                if data:
                    os.write(master, data)
    finally:
        termios.tcsetattr(sys.stdin.fileno(), termios.TCSANOW, saved)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
