#!/usr/bin/python3
"""Looks at the lab from the client namespace, one question per run, without our service.

  probe.py dns NAME TYPE      -> "rcode=N answers=M" (TYPE: A or AAAA), from resolv.conf's server
  probe.py inform ADDRESS     -> "wpad=URL", "ack-without-wpad" or "no-answer" (DHCPINFORM)
  probe.py http URL           -> "status=N bytes=M"
"""

import os
import random
import socket
import struct
import sys
import time
import urllib.request

import dhcp_packet

DNS_TYPES = {"A": 1, "AAAA": 28}


def nameserver():
    with open("/etc/resolv.conf") as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and words[0] == "nameserver":
                return words[1]
    sys.exit("probe: no nameserver in /etc/resolv.conf")


def dns(name, qtype):
    ident = random.randrange(65536)
    question = b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0"
    query = struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0) + question
    query += struct.pack("!HH", DNS_TYPES[qtype], 1)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(2)
        s.sendto(query, (nameserver(), 53))
        reply = s.recv(4096)
    rid, flags, _, ancount = struct.unpack("!HHHH", reply[:8])
    if rid != ident:
        sys.exit("probe: DNS reply for another query")
    print(f"rcode={flags & 0xF} answers={ancount}")


def inform(address):
    xid = random.randrange(1 << 32)
    packet = dhcp_packet.request(dhcp_packet.INFORM, xid, b"\x02\x00\x00\x00\x00\x01",
                                 ciaddr=address)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((address, dhcp_packet.CLIENT_PORT))
        s.sendto(packet, ("255.255.255.255", dhcp_packet.SERVER_PORT))
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            s.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                reply = dhcp_packet.parse(s.recv(4096))
            except socket.timeout:
                break
            except dhcp_packet.Malformed:
                continue
            if reply.xid != xid or reply.message_type != dhcp_packet.ACK:
                continue
            wpad = reply.options.get(dhcp_packet.OPT_WPAD)
            if wpad is not None:
                print("wpad=" + wpad.decode(errors="replace").rstrip("\0"))
            else:
                print("ack-without-wpad")
            return
    print("no-answer")


def http(url):
    # The lab has no proxy; an inherited proxy setting must not send this elsewhere.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(url, timeout=2) as r:
            print(f"status={r.status} bytes={len(r.read())}")
    except urllib.error.HTTPError as e:
        print(f"status={e.code} bytes=0")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    what, args = sys.argv[1], sys.argv[2:]
    if what == "dns" and len(args) == 2:
        dns(*args)
    elif what == "inform" and len(args) == 1:
        inform(*args)
    elif what == "http" and len(args) == 1:
        http(*args)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    os.environ.pop("http_proxy", None)
    main()
