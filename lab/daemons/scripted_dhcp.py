#!/usr/bin/python3
"""A DHCP server that answers DHCPINFORM in ways real servers rarely do, for the daemon cases.

  scripted_dhcp.py --mode MODE --server ADDRESS --url URL [--delay-ms MS] [--log FILE]

Modes (every ACK carries option 252 = URL):
  plain           option 252 in the options field, as a real server sends it
  overload-file   option 52 says the `file` field holds options, and 252 is only there
  overload-split  252 in two instances (RFC 3396): the first part in the options field,
                  the rest in the `file` field (option 52 = 1)
--delay-ms delays each answer, so a faster server on the same link answers first.
"""

import argparse
import socket
import time

SERVER_PORT, CLIENT_PORT = 67, 68
COOKIE = bytes([99, 130, 83, 99])
INFORM, ACK = 8, 5
MESSAGE_TYPE, SERVER_ID, OVERLOAD, WPAD, END = 53, 54, 52, 252, 255
FILE_FIELD = 128


def option(code, value):
    return bytes([code, len(value)]) + value


def field(content, size):
    if len(content) > size:
        raise SystemExit("scripted_dhcp: the URL does not fit the field")
    return content + bytes(size - len(content))


def ack(request, server, options, file_field=b""):
    xid, ciaddr, chaddr = request[4:8], request[12:16], request[28:44]
    fixed = bytes([2, request[1], request[2], 0]) + xid + bytes(4) + ciaddr + bytes(4)
    fixed += server + bytes(4) + chaddr + bytes(64) + field(file_field, FILE_FIELD)
    head = option(MESSAGE_TYPE, bytes([ACK])) + option(SERVER_ID, server)
    return fixed + COOKIE + head + options + bytes([END])


def answer(mode, request, server, url):
    if mode == "plain":
        return ack(request, server, option(WPAD, url))
    if mode == "overload-file":
        return ack(request, server, option(OVERLOAD, b"\x01"), option(WPAD, url) + bytes([END]))
    if mode == "overload-split":
        # Cut inside the host name, so a reader that keeps only the first part fetches
        # another URL than the one sent.
        cut = url.index(b".") + 5
        return ack(request, server, option(OVERLOAD, b"\x01") + option(WPAD, url[:cut]),
                   option(WPAD, url[cut:]) + bytes([END]))
    raise SystemExit(f"scripted_dhcp: unknown mode {mode}")


def message_type(request):
    options = request[240:]
    i = 0
    while i + 1 < len(options) and options[i] != END:
        if options[i] == 0:
            i += 1
            continue
        if options[i] == MESSAGE_TYPE and options[i + 1] == 1 and i + 2 < len(options):
            return options[i + 2]
        i += 2 + options[i + 1]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--url", required=True)
    parser.add_argument("--delay-ms", type=float, default=0)
    parser.add_argument("--log", default="/dev/null")
    opts = parser.parse_args()
    server = socket.inet_aton(opts.server)
    url = opts.url.encode()
    answer(opts.mode, bytes(240), server, url)  # a bad mode or URL ends it before it listens

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("0.0.0.0", SERVER_PORT))
    with open(opts.log, "a") as log:
        while True:
            request, (source, _) = s.recvfrom(2048)
            if len(request) < 240 or request[0] != 1 or request[236:240] != COOKIE:
                continue
            if message_type(request) != INFORM:
                continue
            time.sleep(opts.delay_ms / 1000)
            ciaddr = socket.inet_ntoa(request[12:16])
            s.sendto(answer(opts.mode, request, server, url), (ciaddr, CLIENT_PORT))
            log.write(f"xid {request[4:8].hex()} from {source}: {opts.mode} ACK to {ciaddr}\n")
            log.flush()


if __name__ == "__main__":
    main()
