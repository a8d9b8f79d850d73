#!/usr/bin/env python3
"""A page's side of the relay through a TLS proxy, for tls_proxy.sh: one of
the page's files over https, then a room over wss (create, join, paired,
one message each way). The WebSocket framing is written out here, as a
test client may; the relay itself uses Beast's.

usage: tls_client.py PORT CA_FILE EXPECTED_INDEX_FILE
"""
import base64
import os
import socket
import ssl
import struct
import sys

HOST = "localhost"
TIMEOUT = 10


def fail(why):
    print(f"tls_client: FAIL: {why}", file=sys.stderr)
    sys.exit(1)


def connect(port, ca):
    ctx = ssl.create_default_context(cafile=ca)
    raw = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
    return ctx.wrap_socket(raw, server_hostname=HOST)


def read_headers(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            fail(f"closed before the headers end: {data!r}")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


def https_get(port, ca, path):
    s = connect(port, ca)
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: {HOST}:{port}\r\nConnection: close\r\n\r\n".encode())
    head, body = read_headers(s)
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        body += chunk
    s.close()
    return head, body


class WebSocket:
    def __init__(self, port, ca):
        self.s = connect(port, ca)
        key = base64.b64encode(os.urandom(16)).decode()
        self.s.sendall((f"GET /relay HTTP/1.1\r\nHost: {HOST}:{port}\r\nUpgrade: websocket\r\n"
                        f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                        f"Origin: https://{HOST}:{port}\r\n\r\n").encode())
        head, self.buf = read_headers(self.s)
        if not head.startswith("HTTP/1.1 101"):
            fail(f"no WebSocket: {head.splitlines()[0]}")

    def send(self, payload):
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x82]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n))
        self.s.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _need(self, n):
        while len(self.buf) < n:
            chunk = self.s.recv(4096)
            if not chunk:
                fail("the WebSocket closed")
            self.buf += chunk

    def message(self):
        self._need(2)
        op, n = self.buf[0] & 0x0F, self.buf[1] & 0x7F
        at = 2
        if n == 126:
            self._need(4)
            n, at = struct.unpack(">H", self.buf[2:4])[0], 4
        self._need(at + n)
        payload, self.buf = self.buf[at:at + n], self.buf[at + n:]
        if op != 2:
            fail(f"a WebSocket message of opcode {op}, not binary")
        return payload


def relay_request(kind, code=b""):
    body = b"HRMR" + struct.pack(">H", 1) + code
    return bytes([kind]) + struct.pack(">H", len(body)) + body


def main():
    port, ca, index_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    head, body = https_get(port, ca, "/")
    with open(index_file, "rb") as f:
        want = f.read()
    if not head.startswith("HTTP/1.1 200") or body != want:
        fail(f"the page over https: {head.splitlines()[0]}, {len(body)} bytes")
    print("ok: the page over https")

    host = WebSocket(port, ca)
    host.send(relay_request(0x40))
    room = host.message()
    if room[:3] != b"\x42\x00\x06":
        fail(f"create gave {room!r}")
    code = room[3:9]
    guest = WebSocket(port, ca)
    guest.send(relay_request(0x41, code))
    for who, ws in (("host", host), ("guest", guest)):
        if ws.message() != b"\x43\x00\x00":
            fail(f"the {who} was not told paired")
    print("ok: a room over wss")
    hello = b"\x01\x00\x04ping"
    host.send(hello)
    if guest.message() != hello:
        fail("the host's message did not reach the guest unchanged")
    answer = b"\x02\x00\x04pong"
    guest.send(answer)
    if host.message() != answer:
        fail("the guest's message did not reach the host unchanged")
    print("ok: a message each way over wss")


if __name__ == "__main__":
    main()
