#!/usr/bin/env python3
"""A TCP relay that behaves as a slow link: each way at most RATE bytes a second, every byte
DELAY_MS late, and at most QUEUE bytes held in the relay (past that it stops reading, so the
sender's own buffers fill up, as behind a slow line). Prints its port, then relays connections
until killed. RATE 0 means no cap.
usage: rate_relay.py TARGET_PORT RATE DELAY_MS QUEUE"""
import collections
import selectors
import socket
import sys
import time

target_port, rate, delay, queue_limit = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]) / 1000, int(sys.argv[4])
chunk = 1024 if rate else 65536


class Way:
    """One direction: bytes read from src, sent to dst once due."""

    def __init__(self, src, dst):
        self.src, self.dst = src, dst
        self.queue = collections.deque()  # (due, bytes)
        self.held = 0
        self.free_at = time.monotonic()  # when the capped line is free again
        self.closed = False

    def take(self):
        data = self.src.recv(chunk)
        if not data:
            self.closed = True
            return
        now = time.monotonic()
        self.free_at = max(self.free_at, now) + (len(data) / rate if rate else 0)
        self.queue.append((self.free_at + delay, data))
        self.held += len(data)

    def send_due(self, now):
        while self.queue and self.queue[0][0] <= now:
            data = self.queue.popleft()[1]
            self.dst.setblocking(True)
            self.dst.sendall(data)
            self.held -= len(data)
        if self.closed and not self.queue:
            self.dst.shutdown(socket.SHUT_WR)
            return False
        return True


def small_buffers(sock):
    if rate:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print(listener.getsockname()[1], flush=True)
ways = []
while True:
    now = time.monotonic()
    ways = [w for w in ways if w.send_due(now)]
    readable = [listener] + [w.src for w in ways if not w.closed and w.held < queue_limit]
    due = min([w.queue[0][0] for w in ways if w.queue] or [now + 0.05])
    with selectors.DefaultSelector() as selector:
        for sock in readable:
            selector.register(sock, selectors.EVENT_READ)
        ready = [key.fileobj for key, _ in selector.select(max(0.0, min(due - now, 0.05)))]
    for sock in ready:
        if sock is listener:
            client, _ = listener.accept()
            server = socket.create_connection(("127.0.0.1", target_port))
            small_buffers(client)
            small_buffers(server)
            ways += [Way(client, server), Way(server, client)]
        else:
            for w in ways:
                if w.src is sock:
                    try:
                        w.take()
                    except OSError:
                        w.closed = True
