#!/usr/bin/python3
"""The round trip of the lab link as a client sees it, over TCP or UDP.

  link_delay_rtt.py --host ADDRESS [--dns NAME] --count N

Without --dns, the time connect() to port 80 takes; with it, the time from a DNS query for
NAME (type A) to port 53 to its answer. Prints the median of N in milliseconds, then each
one. Exits 1 when one fails.
"""

import argparse
import socket
import statistics
import struct
import sys
import time


def family(host):
    return socket.AF_INET6 if ":" in host else socket.AF_INET


def tcp_connect(host):
    with socket.socket(family(host), socket.SOCK_STREAM) as s:
        s.settimeout(2)
        started = time.monotonic()
        s.connect((host, 80))
        return time.monotonic() - started


def dns_query(host, name, ident):
    question = b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0"
    query = struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0) + question + struct.pack("!HH", 1, 1)
    with socket.socket(family(host), socket.SOCK_DGRAM) as s:
        s.settimeout(2)
        started = time.monotonic()
        s.sendto(query, (host, 53))
        while struct.unpack("!H", s.recv(4096)[:2])[0] != ident:
            pass
        return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--dns")
    parser.add_argument("--count", type=int, default=9)
    opts = parser.parse_args()
    times = []
    for n in range(opts.count):
        try:
            took = dns_query(opts.host, opts.dns, n) if opts.dns else tcp_connect(opts.host)
        except OSError as e:
            sys.exit(f"link_delay_rtt: {opts.host}: {e}")
        times.append(took * 1000)
        # Back to back, closed connections can fill the lab server's accept queue before
        # it takes them, and the next SYN is dropped.
        time.sleep(0.01)
    print(f"{statistics.median(times):.2f}", " ".join(f"{t:.2f}" for t in times))


if __name__ == "__main__":
    main()
