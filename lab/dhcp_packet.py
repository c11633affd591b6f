"""DHCP packets for the lab's probe and its own DHCP servers (RFC 2131, 2132 and 3396).

build() lays out any packet, even a broken one, from raw option bytes; options() encodes
options as a server should (long ones split); request() and reply() make the usual
messages; parse() reads a packet, its overloaded sname and file fields included.
"""

import socket
import struct
from dataclasses import dataclass, field

SERVER_PORT, CLIENT_PORT = 67, 68
COOKIE = bytes([99, 130, 83, 99])
BOOTREQUEST, BOOTREPLY = 1, 2
DISCOVER, OFFER, REQUEST, DECLINE, ACK, NAK, RELEASE, INFORM = range(1, 9)

OPT_PAD = 0
OPT_SUBNET_MASK = 1
OPT_ROUTER = 3
OPT_DNS_SERVERS = 6
OPT_DOMAIN_NAME = 15
OPT_LEASE_TIME = 51
OPT_OVERLOAD = 52
OPT_MESSAGE_TYPE = 53
OPT_SERVER_ID = 54
OPT_PARAMETERS = 55
OPT_WPAD = 252
OPT_END = 255

# Option 52's values: which of the fixed fields carry options.
OVERLOAD_FILE, OVERLOAD_SNAME, OVERLOAD_BOTH = 1, 2, 3

SNAME_OFFSET, SNAME_SIZE = 44, 64
FILE_OFFSET, FILE_SIZE = 108, 128
COOKIE_OFFSET = 236
OPTIONS_OFFSET = 240

_FIXED = struct.Struct("!BBBBIHH4s4s4s4s16s64s128s")


class Malformed(ValueError):
    pass


def address(text):
    return socket.inet_aton(text)


def option(code, value):
    """One option as it is; its length byte is len(value) & 0xFF, so a test can lie."""
    return bytes([code, len(value) & 0xFF]) + value


def options(pairs, end=True):
    """(code, value) pairs in order; a value over 255 bytes becomes several options of its
    code, which a reader joins (RFC 3396)."""
    out = b""
    for code, value in pairs:
        chunks = [value[i:i + 255] for i in range(0, len(value), 255)] or [b""]
        out += b"".join(option(code, chunk) for chunk in chunks)
    return out + (bytes([OPT_END]) if end else b"")


def build(op, xid, raw_options, *, htype=1, hlen=6, hops=0, secs=0, flags=0,
          ciaddr=bytes(4), yiaddr=bytes(4), siaddr=bytes(4), giaddr=bytes(4),
          chaddr=bytes(16), sname=b"", file=b"", cookie=COOKIE):
    """A packet with raw_options (bytes, end marker included) after the cookie."""
    if len(sname) > SNAME_SIZE or len(file) > FILE_SIZE:
        raise ValueError("sname or file too long")
    return _FIXED.pack(op, htype, hlen, hops, xid, secs, flags, ciaddr, yiaddr, siaddr,
                       giaddr, chaddr, sname, file) + cookie + raw_options


def request(message_type, xid, chaddr, *, ciaddr="0.0.0.0",
            parameters=(OPT_SUBNET_MASK, OPT_WPAD), extra=()):
    """A client's DISCOVER, REQUEST or INFORM from hardware address chaddr (6 bytes)."""
    pairs = [(OPT_MESSAGE_TYPE, bytes([message_type])), (OPT_PARAMETERS, bytes(parameters))]
    return build(BOOTREQUEST, xid, options(pairs + list(extra)), ciaddr=address(ciaddr),
                 chaddr=chaddr.ljust(16, b"\0"))


def reply(to, message_type, server, pairs=(), *, yiaddr="0.0.0.0", siaddr="0.0.0.0",
          in_file=(), in_sname=()):
    """A server's answer to the request `to` (a Packet): message type and server id, then
    pairs; in_file and in_sname pairs go into those fields, which option 52 then names."""
    head = [(OPT_MESSAGE_TYPE, bytes([message_type])), (OPT_SERVER_ID, address(server))]
    overload = (OVERLOAD_FILE if in_file else 0) | (OVERLOAD_SNAME if in_sname else 0)
    if overload:
        head.append((OPT_OVERLOAD, bytes([overload])))
    file = options(in_file) if in_file else b""
    sname = options(in_sname) if in_sname else b""
    return build(BOOTREPLY, to.xid, options(head + list(pairs)), htype=to.htype,
                 hlen=to.hlen, flags=to.flags, ciaddr=to.ciaddr, yiaddr=address(yiaddr),
                 siaddr=address(siaddr), giaddr=to.giaddr, chaddr=to.chaddr, sname=sname,
                 file=file)


@dataclass
class Packet:
    op: int
    htype: int
    hlen: int
    xid: int
    flags: int
    ciaddr: bytes
    yiaddr: bytes
    siaddr: bytes
    giaddr: bytes
    chaddr: bytes
    options: dict = field(default_factory=dict)  # code -> value, repeats joined

    @property
    def message_type(self):
        value = self.options.get(OPT_MESSAGE_TYPE)
        return value[0] if value is not None and len(value) == 1 else None


def _read_options(region, into, where):
    i = 0
    while i < len(region):
        code = region[i]
        if code == OPT_END:
            return
        if code == OPT_PAD:
            i += 1
            continue
        if i + 1 >= len(region) or i + 2 + region[i + 1] > len(region):
            raise Malformed(f"option {code} runs past the end of the {where}")
        into[code] = into.get(code, b"") + region[i + 2:i + 2 + region[i + 1]]
        i += 2 + region[i + 1]


def parse(data):
    """The packet in data, or Malformed. The options area, then file, then sname, as
    option 52 says (RFC 3396's order); a missing end marker is let pass."""
    if len(data) < OPTIONS_OFFSET:
        raise Malformed(f"{len(data)} bytes, shorter than the fixed part")
    if data[COOKIE_OFFSET:OPTIONS_OFFSET] != COOKIE:
        raise Malformed("no magic cookie")
    (op, htype, hlen, _, xid, _, flags, ciaddr, yiaddr, siaddr, giaddr, chaddr, sname,
     file) = _FIXED.unpack(data[:COOKIE_OFFSET])
    found = {}
    _read_options(data[OPTIONS_OFFSET:], found, "options")
    overload = found.get(OPT_OVERLOAD, b"\0")[0]
    if overload & OVERLOAD_FILE:
        _read_options(file, found, "file field")
    if overload & OVERLOAD_SNAME:
        _read_options(sname, found, "sname field")
    return Packet(op, htype, hlen, xid, flags, ciaddr, yiaddr, siaddr, giaddr,
                  chaddr[:min(hlen, 16)], found)
