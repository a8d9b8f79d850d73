#!/usr/bin/env python3
"""A link between two games on this machine, made worse on purpose.

Listens on 127.0.0.1, takes one connection, opens one to the target port and
passes the bytes both ways: each chunk late by the delay give or take the
jitter (seeded, and never out of order), all of them held for a while if
asked, and the link cut if asked. Prints `proxy port N` once it listens and,
when the link ends, the bytes each way and how long it carried them. Stops by
itself: when either side closes, at the cut, or after --lifetime seconds.
"""
import argparse
import asyncio
import random
import sys
import time


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--target", type=int, required=True, help="the host's port on 127.0.0.1")
    p.add_argument("--delay", type=float, default=0, help="ms each way")
    p.add_argument("--jitter", type=float, default=0, help="ms, give or take")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--hold-at", type=float, help="s after the link opens: nothing passes ...")
    p.add_argument("--hold-for", type=float, default=2.0, help="... for this many s")
    p.add_argument("--cut-at", type=float, help="s after the link opens: both ends closed")
    p.add_argument("--lifetime", type=float, default=300)
    return p.parse_args()


class Direction:
    def __init__(self, name, reader, writer, link):
        self.name, self.reader, self.writer, self.link = name, reader, writer, link
        self.queue = asyncio.Queue()
        self.last_release = 0.0
        self.bytes = 0

    def release_time(self):
        a = self.link.args
        late = max(0.0, a.delay + self.link.random.uniform(-a.jitter, a.jitter)) / 1000
        t = max(self.last_release, time.monotonic() + late)
        hold = self.link.hold
        if hold and hold[0] <= t < hold[1]:
            t = hold[1]
        self.last_release = t
        return t

    async def read(self):
        while True:
            data = await self.reader.read(4096)
            if not data:
                break
            self.bytes += len(data)
            await self.queue.put((self.release_time(), data))
        await self.queue.put((self.last_release, None))

    async def write(self):
        while True:
            when, data = await self.queue.get()
            await asyncio.sleep(max(0.0, when - time.monotonic()))
            if data is None:
                self.writer.close()
                return
            self.writer.write(data)
            await self.writer.drain()


class Link:
    def __init__(self, args):
        self.args = args
        self.random = random.Random(args.seed)
        self.hold = None
        self.done = asyncio.Event()
        self.report = ""

    async def serve(self, guest_reader, guest_writer):
        if self.done.is_set() or self.report:
            guest_writer.close()  # one link only
            return
        self.report = "opening"
        start = time.monotonic()
        if self.args.hold_at is not None:
            self.hold = (start + self.args.hold_at, start + self.args.hold_at + self.args.hold_for)
        try:
            host_reader, host_writer = await asyncio.open_connection("127.0.0.1", self.args.target)
        except OSError as e:
            print(f"proxy: cannot reach the host: {e}", file=sys.stderr)
            guest_writer.close()
            self.done.set()
            return
        up = Direction("guest to host", guest_reader, host_writer, self)
        down = Direction("host to guest", host_reader, guest_writer, self)
        tasks = [asyncio.ensure_future(t) for t in (up.read(), up.write(), down.read(), down.write())]
        cut = self.args.cut_at
        timeout = cut if cut is not None else self.args.lifetime
        finished, _ = await asyncio.wait(tasks, timeout=timeout, return_when=asyncio.FIRST_EXCEPTION)
        if cut is not None and len(finished) < len(tasks):
            print(f"proxy: cut at {cut:.1f} s", file=sys.stderr)
        for w in (guest_writer, host_writer):
            w.transport.abort()
        for t in tasks:
            t.cancel()
        seconds = time.monotonic() - start
        print(f"proxy: {seconds:.1f} s, host to guest {down.bytes} bytes, guest to host {up.bytes} bytes", flush=True)
        self.done.set()


async def main():
    args = parse()
    link = Link(args)
    server = await asyncio.start_server(link.serve, "127.0.0.1", 0)
    print(f"proxy port {server.sockets[0].getsockname()[1]}", flush=True)
    try:
        await asyncio.wait_for(link.done.wait(), timeout=args.lifetime + 5)
    except asyncio.TimeoutError:
        print("proxy: lifetime over", file=sys.stderr)
    server.close()


asyncio.run(main())
