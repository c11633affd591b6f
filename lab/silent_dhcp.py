#!/usr/bin/python3
"""A DHCP server port that never answers: it logs each DHCPINFORM it gets and drops it.

  silent_dhcp.py --log FILE
"""

import argparse
import socket

import dhcp_packet


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    opts = parser.parse_args()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", 67))
    with open(opts.log, "a") as log:
        while True:
            datagram, source = s.recvfrom(4096)
            try:
                kind = dhcp_packet.parse(datagram).message_type
            except dhcp_packet.Malformed:
                kind = "malformed"
            # As dnsmasq logs an INFORM, so that a case counts either alike.
            name = "DHCPINFORM(lab0)" if kind == dhcp_packet.INFORM else f"type {kind}"
            log.write(f"dropped {name} of {len(datagram)} bytes from {source[0]}\n")
            log.flush()


if __name__ == "__main__":
    main()
