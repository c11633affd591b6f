#!/usr/bin/python3
"""A DNS server that never answers: it reads every query and drops it.

  silent_dns.py --address ADDRESS [--log FILE]
"""

import argparse
import socket


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--log", default="/dev/null")
    opts = parser.parse_args()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((opts.address, 53))
    with open(opts.log, "a") as log:
        while True:
            query, source = s.recvfrom(4096)
            log.write(f"dropped {len(query)} bytes from {source[0]}\n")
            log.flush()


if __name__ == "__main__":
    main()
