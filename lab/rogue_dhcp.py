#!/usr/bin/python3
"""A DHCP server that answers DHCPINFORM badly, for the hostile lab cases.

  rogue_dhcp.py --mode MODE --server ADDRESS --good-url URL [--log FILE]

The first transaction (xid) it sees gets the answer of MODE; every later one a proper
DHCPACK with option 252 = --good-url, so a case can check that the pass after the bad
answer works. Modes:
  file-url    an ACK whose option 252 is a file:// URL
  garbage     an ACK whose option 252 is random bytes
  truncated   an ACK cut off in the middle of its options
  malformed   a volley of broken replies: too short, a BOOTREQUEST, a wrong magic cookie, an
              option running past the end, a bad message-type length, and a well-formed ACK
              with the good URL for another transaction, which must not be taken
"""

import argparse
import random
import socket
import struct

SERVER_PORT, CLIENT_PORT = 67, 68
COOKIE = bytes([99, 130, 83, 99])
ACK = 5
OPTION_MESSAGE_TYPE, OPTION_SERVER_ID, OPTION_WPAD, OPTION_END = 53, 54, 252, 255


def option(code, value):
    return bytes([code, len(value)]) + value


def reply(request, server, options, op=2, xid=None, cookie=COOKIE):
    """A BOOTREPLY for request with the given options (bytes) after the cookie."""
    htype, hlen = request[1], request[2]
    xid = request[4:8] if xid is None else struct.pack(">I", xid)
    ciaddr, chaddr = request[12:16], request[28:44]
    fixed = (bytes([op, htype, hlen, 0]) + xid + bytes(4) + ciaddr + bytes(12) + chaddr +
             bytes(64 + 128))
    return fixed + cookie + options


def ack(request, server, wpad):
    return reply(request, server, option(OPTION_MESSAGE_TYPE, bytes([ACK])) +
                 option(OPTION_SERVER_ID, server) + option(OPTION_WPAD, wpad) + bytes([OPTION_END]))


def bad_replies(mode, request, server, good_url):
    if mode == "file-url":
        return [ack(request, server, b"file:///etc/passwd")]
    if mode == "garbage":
        rng = random.Random(252)
        return [ack(request, server, bytes(rng.randrange(256) for _ in range(200)))]
    if mode == "truncated":
        whole = ack(request, server, good_url)
        return [whole[:len(whole) - len(good_url) // 2 - 1]]
    if mode == "malformed":
        whole = ack(request, server, good_url)
        xid = struct.unpack(">I", request[4:8])[0]
        header = option(OPTION_MESSAGE_TYPE, bytes([ACK]))
        return [
            whole[:100],
            reply(request, server, header + option(OPTION_WPAD, good_url), op=1),
            reply(request, server, header + option(OPTION_WPAD, good_url), cookie=b"\x63\x82\x53\x00"),
            reply(request, server, header + bytes([OPTION_WPAD, 250]) + good_url),
            reply(request, server, bytes([OPTION_MESSAGE_TYPE, 2, ACK, ACK]) + option(OPTION_WPAD, good_url)),
            reply(request, server, header + option(OPTION_WPAD, good_url) + bytes([OPTION_END]),
                  xid=xid ^ 0xFFFFFFFF),
        ]
    raise SystemExit(f"rogue_dhcp: unknown mode {mode}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--good-url", required=True)
    parser.add_argument("--log", default="/dev/null")
    opts = parser.parse_args()
    server = socket.inet_aton(opts.server)
    good_url = opts.good_url.encode()

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("0.0.0.0", SERVER_PORT))
    first_xid = None
    with open(opts.log, "a") as log:
        while True:
            request, (source, _) = s.recvfrom(2048)
            if len(request) < 240 or request[0] != 1 or request[236:240] != COOKIE:
                continue
            xid = request[4:8]
            first_xid = first_xid or xid
            answers = (bad_replies(opts.mode, request, server, good_url) if xid == first_xid
                       else [ack(request, server, good_url)])
            # INFORM: the answer goes to the address the client already has.
            ciaddr = socket.inet_ntoa(request[12:16])
            to = ciaddr if ciaddr != "0.0.0.0" else "255.255.255.255"
            for answer in answers:
                s.sendto(answer, (to, CLIENT_PORT))
            log.write(f"xid {xid.hex()} from {source}: {'bad' if xid == first_xid else 'good'}"
                      f" ({len(answers)} replies)\n")
            log.flush()


if __name__ == "__main__":
    main()
