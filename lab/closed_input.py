#!/usr/bin/python3
"""Runs the tool with its input closed for a while and counts the passes it finished.

  closed_input.py --seconds S [--stderr FILE] -- COMMAND...

At the end of its input the tool runs passes back to back; standard output is a terminal,
as at a console, so each line shows up when printed. Prints "#passes N".
"""

import argparse
import os
import subprocess
import time

from tool_driver import FINISHED, console, read_some


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--stderr", default=os.devnull)
    parser.add_argument("command", nargs="+")
    opts = parser.parse_args()
    with (open(opts.stderr, "ab") as err,
          console(opts.command, subprocess.DEVNULL, err) as (_, master)):
        end = time.monotonic() + opts.seconds
        pending = b""
        finished = 0
        while (left := end - time.monotonic()) > 0:
            chunk = read_some(master, left)
            if chunk is None:
                continue
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            finished += sum(1 for line in lines if line.decode(errors="replace").rstrip("\r") == FINISHED)
    print(f"#passes {finished}")


if __name__ == "__main__":
    main()
