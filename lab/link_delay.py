#!/usr/bin/python3
"""A fixed delay on packets an NFQUEUE rule hands over, for a lab link with latency.

  link_delay.py --queue N --delay-ms MS

The kernel has no netem, so this holds each queued packet in user space for MS and then
accepts it, in arrival order. It speaks nfnetlink_queue over a raw netlink socket
(nothing but the standard library). It prints "ready" once the queue is bound, so the
rule that feeds it can go in; it runs until it is killed.
"""

import argparse
import collections
import os
import select
import socket
import struct
import sys
import time

NETLINK_NETFILTER = 12
NFNL_SUBSYS_QUEUE = 3
NFQNL_MSG_PACKET, NFQNL_MSG_VERDICT, NFQNL_MSG_CONFIG = 0, 1, 2
NFQA_PACKET_HDR, NFQA_VERDICT_HDR = 1, 2
NFQA_CFG_CMD, NFQA_CFG_PARAMS, NFQA_CFG_QUEUE_MAXLEN = 1, 2, 3
NFQNL_CFG_CMD_BIND = 1
NFQNL_COPY_META = 1  # the packet's id and headers, not its bytes
NF_ACCEPT = 1
NLMSG_ERROR = 2
NLM_F_REQUEST, NLM_F_ACK = 1, 4
NLA_TYPE_MASK = 0x3FFF
QUEUE_MAXLEN = 4096
RECEIVE_BUFFER = 4 << 20


def align(n):
    return (n + 3) & ~3


def attribute(kind, payload):
    return struct.pack("=HH", 4 + len(payload), kind) + payload + b"\0" * (align(len(payload)) - len(payload))


def message(kind, flags, seq, queue, attributes):
    # nfgenmsg: AF_UNSPEC, version 0, the queue number in network order.
    body = struct.pack("=BBH", socket.AF_UNSPEC, 0, socket.htons(queue)) + attributes
    return struct.pack("=IHHII", 16 + len(body), (NFNL_SUBSYS_QUEUE << 8) | kind, flags, seq, 0) + body


def messages(data):
    """(type, flags, payload after the netlink header) of each message in a datagram."""
    offset = 0
    while offset + 16 <= len(data):
        length, kind, flags, _, _ = struct.unpack_from("=IHHII", data, offset)
        if length < 16 or offset + length > len(data):
            return
        yield kind, flags, data[offset + 16 : offset + length]
        offset += align(length)


def packet_id(payload):
    offset = 4  # past nfgenmsg
    while offset + 4 <= len(payload):
        length, kind = struct.unpack_from("=HH", payload, offset)
        if length < 4:
            return None
        if kind & NLA_TYPE_MASK == NFQA_PACKET_HDR and length >= 8:
            return struct.unpack_from("!I", payload, offset + 4)[0]
        offset += align(length)
    return None


def configure(sock, queue):
    requests = [
        attribute(NFQA_CFG_CMD, struct.pack("!BBH", NFQNL_CFG_CMD_BIND, 0, socket.AF_INET)),
        attribute(NFQA_CFG_PARAMS, struct.pack("!IB", 0, NFQNL_COPY_META))
        + attribute(NFQA_CFG_QUEUE_MAXLEN, struct.pack("!I", QUEUE_MAXLEN)),
    ]
    for seq, attrs in enumerate(requests, 1):
        sock.send(message(NFQNL_MSG_CONFIG, NLM_F_REQUEST | NLM_F_ACK, seq, queue, attrs))
        for kind, _, payload in messages(sock.recv(65536)):
            if kind == NLMSG_ERROR:
                error = struct.unpack_from("=i", payload)[0]
                if error:
                    sys.exit(f"link_delay: queue {queue}: configuration refused: {os.strerror(-error)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--queue", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, required=True)
    opts = parser.parse_args()
    delay = opts.delay_ms / 1000

    sock = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, NETLINK_NETFILTER)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
    sock.bind((0, 0))
    configure(sock, opts.queue)
    print("ready", flush=True)

    held = collections.deque()  # (due, packet id), due times in arrival order
    seq = 100
    while True:
        timeout = max(0.0, held[0][0] - time.monotonic()) if held else None
        if select.select([sock], [], [], timeout)[0]:
            arrived = time.monotonic()
            try:
                data = sock.recv(65536)
            except OSError as e:  # ENOBUFS: ids were lost, and their packets stay queued
                sys.exit(f"link_delay: {e}")
            for kind, _, payload in messages(data):
                if kind == (NFNL_SUBSYS_QUEUE << 8) | NFQNL_MSG_PACKET:
                    pid = packet_id(payload)
                    if pid is not None:
                        held.append((arrived + delay, pid))
        now = time.monotonic()
        while held and held[0][0] <= now:
            _, pid = held.popleft()
            seq += 1
            verdict = attribute(NFQA_VERDICT_HDR, struct.pack("!II", NF_ACCEPT, pid))
            sock.send(message(NFQNL_MSG_VERDICT, NLM_F_REQUEST, seq, opts.queue, verdict))


if __name__ == "__main__":
    main()
