#!/usr/bin/python3
"""A DHCP server that answers DHCPINFORM badly, for the hostile lab cases.

  rogue_dhcp.py --mode MODE --server ADDRESS --good-url URL [--log FILE]

The first transaction (xid) it sees gets the answer of MODE; every later one a proper
DHCPACK with option 252 = --good-url, so a case can check that the pass after the bad
answer works. Modes:
  good        the proper ACK too (an option over 255 bytes, which dnsmasq refuses to send,
              goes out in pieces)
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

import dhcp_packet as dp


def answer(to, raw_options, op=dp.BOOTREPLY, xid=None, cookie=dp.COOKIE):
    """A reply to `to` (a Packet) with raw option bytes, which may be broken on purpose."""
    return dp.build(op, to.xid if xid is None else xid, raw_options, htype=to.htype,
                    hlen=to.hlen, ciaddr=to.ciaddr, chaddr=to.chaddr, cookie=cookie)


def ack(to, server, wpad):
    return dp.reply(to, dp.ACK, server, [(dp.OPT_WPAD, wpad)])


def bad_replies(mode, to, server, good_url):
    if mode == "good":
        return [ack(to, server, good_url)]
    if mode == "file-url":
        return [ack(to, server, b"file:///etc/passwd")]
    if mode == "garbage":
        rng = random.Random(252)
        return [ack(to, server, bytes(rng.randrange(256) for _ in range(200)))]
    if mode == "truncated":
        whole = ack(to, server, good_url)
        return [whole[:len(whole) - len(good_url) // 2 - 1]]
    if mode == "malformed":
        whole = ack(to, server, good_url)
        header = dp.option(dp.OPT_MESSAGE_TYPE, bytes([dp.ACK]))
        wpad = dp.option(dp.OPT_WPAD, good_url)
        return [
            whole[:100],
            answer(to, header + wpad, op=dp.BOOTREQUEST),
            answer(to, header + wpad, cookie=b"\x63\x82\x53\x00"),
            answer(to, header + bytes([dp.OPT_WPAD, 250]) + good_url),
            answer(to, bytes([dp.OPT_MESSAGE_TYPE, 2, dp.ACK, dp.ACK]) + wpad),
            answer(to, header + wpad + bytes([dp.OPT_END]), xid=to.xid ^ 0xFFFFFFFF),
        ]
    raise SystemExit(f"rogue_dhcp: unknown mode {mode}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--good-url", required=True)
    parser.add_argument("--log", default="/dev/null")
    opts = parser.parse_args()
    good_url = opts.good_url.encode()

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("0.0.0.0", dp.SERVER_PORT))
    first_xid = None
    with open(opts.log, "a") as log:
        while True:
            data, (source, _) = s.recvfrom(2048)
            try:
                request = dp.parse(data)
            except dp.Malformed:
                continue
            if request.op != dp.BOOTREQUEST:
                continue
            first_xid = request.xid if first_xid is None else first_xid
            bad = request.xid == first_xid
            answers = (bad_replies(opts.mode, request, opts.server, good_url) if bad
                       else [ack(request, opts.server, good_url)])
            # INFORM: the answer goes to the address the client already has.
            ciaddr = socket.inet_ntoa(request.ciaddr)
            to = ciaddr if ciaddr != "0.0.0.0" else "255.255.255.255"
            for a in answers:
                s.sendto(a, (to, dp.CLIENT_PORT))
            log.write(f"xid {request.xid:08x} from {source}: {'bad' if bad else 'good'}"
                      f" ({len(answers)} replies)\n")
            log.flush()


if __name__ == "__main__":
    main()
