#!/usr/bin/python3
"""The round trip of the lab link as a TCP client sees it: the time connect() takes.

  link_delay_rtt.py --host ADDRESS --port PORT --count N

Prints the median of N connects in milliseconds, then each one. Exits 1 when a connect
fails.
"""

import argparse
import socket
import statistics
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--count", type=int, default=9)
    opts = parser.parse_args()
    times = []
    for _ in range(opts.count):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            s.settimeout(2)
            started = time.monotonic()
            try:
                s.connect((opts.host, opts.port))
            except OSError as e:
                sys.exit(f"link_delay_rtt: connect to {opts.host}:{opts.port}: {e}")
            times.append((time.monotonic() - started) * 1000)
        # Back to back, closed connections can fill the lab server's accept queue before
        # it takes them, and the next SYN is dropped.
        time.sleep(0.01)
    print(f"{statistics.median(times):.2f}", " ".join(f"{t:.2f}" for t in times))


if __name__ == "__main__":
    main()
