#!/usr/bin/python3
"""Asks the link's DHCP servers by DHCPINFORM, without our service, what they send as
option 252, so a case knows the server sends the bytes it was set up for.

  wpad_bytes.py ADDRESS [SAVE_FILE]
      -> "aa:bb:..." (option 252 of the first ACK), "none" or "no-answer"; SAVE_FILE gets
         that ACK as it came (for fixtures)
"""

import random
import socket
import struct
import sys
import time


def options_of(data):
    options, i = {}, 0
    while i + 1 < len(data) and data[i] != 255:
        if data[i] == 0:
            i += 1
            continue
        code, length = data[i], data[i + 1]
        options[code] = options.get(code, b"") + data[i + 2:i + 2 + length]
        i += 2 + length
    return options


def main():
    address = sys.argv[1]
    xid = random.randrange(1 << 32)
    packet = struct.pack("!BBBBIHH", 1, 1, 6, 0, xid, 0, 0) + socket.inet_aton(address)
    packet += bytes(12) + bytes([2, 0, 0, 0, 0, 1]) + bytes(10) + bytes(192) + b"\x63\x82\x53\x63"
    packet += b"\x35\x01\x08\x37\x02\x01\xfc\xff"  # INFORM, asking for 1 and 252
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.bind((address, 68))
        s.sendto(packet, ("255.255.255.255", 67))
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            s.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                reply = s.recv(4096)
            except socket.timeout:
                break
            if len(reply) < 240 or struct.unpack("!I", reply[4:8])[0] != xid:
                continue
            options = options_of(reply[240:])
            if options.get(53) != b"\x05":
                continue
            print(":".join(f"{b:02x}" for b in options[252]) if 252 in options else "none")
            if len(sys.argv) > 2:
                with open(sys.argv[2], "wb") as f:
                    f.write(reply)
            return
    print("no-answer")


if __name__ == "__main__":
    main()
