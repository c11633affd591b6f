#!/usr/bin/python3
"""Runs a command in a new, anonymous session keyring of its own.

Usage: session_keyring.py COMMAND [ARG...]
The kernel's keyrings belong to the machine, not to a lab namespace: a ticket cache kept
in this one (KEYRING:session:NAME) is seen by the command and its children only, and goes
when the last of them ends.
"""

import ctypes
import os
import sys

SYS_KEYCTL = {"x86_64": 250, "aarch64": 219, "i686": 288}
KEYCTL_JOIN_SESSION_KEYRING = 1


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[2])
    libc = ctypes.CDLL(None, use_errno=True)
    number = SYS_KEYCTL.get(os.uname().machine)
    if number is None or libc.syscall(number, KEYCTL_JOIN_SESSION_KEYRING, None) < 0:
        sys.exit(f"session_keyring: no session keyring: {os.strerror(ctypes.get_errno())}")
    os.execvp(sys.argv[1], sys.argv[1:])


if __name__ == "__main__":
    main()
