#!/usr/bin/python3
"""Runs the tool with its input closed for a while and counts the passes it finished.

  closed_input.py --seconds S [--stderr FILE] -- COMMAND...

At the end of its input the tool runs passes back to back; standard output is a terminal,
as at a console, so each line shows up when printed. Prints "#passes N".
"""

import argparse
import os
import select
import signal
import subprocess
import time

from tool_driver import FINISHED


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--stderr", default=os.devnull)
    parser.add_argument("command", nargs="+")
    opts = parser.parse_args()
    master, slave = os.openpty()
    with open(opts.stderr, "ab") as err:
        proc = subprocess.Popen(opts.command, stdin=subprocess.DEVNULL, stdout=slave, stderr=err,
                                start_new_session=True)
    os.close(slave)
    end = time.monotonic() + opts.seconds
    pending = b""
    finished = 0
    try:
        while (left := end - time.monotonic()) > 0:
            ready, _, _ = select.select([master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            finished += sum(1 for line in lines if line.decode(errors="replace").rstrip("\r") == FINISHED)
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        os.close(master)
    print(f"#passes {finished}")


if __name__ == "__main__":
    main()
