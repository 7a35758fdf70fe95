#!/usr/bin/env python3
"""A display server that never speaks the display's protocol, for the tests of a client's patience.

usage: silent_display.py x11 | unix PATH [garbage]
Accepts every connection and holds it open without a word, or (garbage) sends each one
100 KB of random bytes first. x11 listens on 127.0.0.1 at the TCP port of the first free
X display number from 100 and prints that display's name (127.0.0.1:N); unix prints
"ready" once it listens. Runs until it is ended.
"""
import os
import socket
import sys
import threading


def send_garbage(connection):
    try:
        connection.sendall(os.urandom(100_000))
    except OSError:
        pass


def main():
    kind = sys.argv[1]
    garbage = sys.argv[-1] == "garbage"
    if kind == "x11":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        for number in range(100, 1000):
            try:
                listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        said = f"127.0.0.1:{number}"
    else:
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(sys.argv[2])
        said = "ready"
    listener.listen(16)
    print(said, flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)
        if garbage:
            threading.Thread(target=send_garbage, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
