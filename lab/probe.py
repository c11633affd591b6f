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
    packet = struct.pack("!BBBBIHH", 1, 1, 6, 0, xid, 0, 0)
    packet += socket.inet_aton(address) + b"\0" * 12  # ciaddr, yiaddr, siaddr, giaddr
    packet += b"\x02\x00\x00\x00\x00\x01" + b"\0" * 10  # chaddr
    packet += b"\0" * 192 + b"\x63\x82\x53\x63"
    packet += b"\x35\x01\x08" + b"\x37\x02\x01\xfc" + b"\xff"  # INFORM, ask for 1 and 252
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((address, 68))
        s.sendto(packet, ("255.255.255.255", 67))
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            s.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                reply = s.recv(4096)
            except socket.timeout:
                break
            if len(reply) < 240 or struct.unpack("!I", reply[4:8])[0] != xid:
                continue
            options = dhcp_options(reply[240:])
            if options.get(53) != b"\x05":
                continue
            if 252 in options:
                print("wpad=" + options[252].decode(errors="replace").rstrip("\0"))
            else:
                print("ack-without-wpad")
            return
    print("no-answer")


def dhcp_options(data):
    options, i = {}, 0
    while i < len(data) and data[i] != 255:
        if data[i] == 0:
            i += 1
            continue
        code, length = data[i], data[i + 1]
        options[code] = data[i + 2 : i + 2 + length]
        i += 2 + length
    return options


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
