#!/usr/bin/python3
"""Runs the tool for a fixed number of passes and times each one.

  drive.py --passes N --timeout SECONDS [--stderr FILE] -- COMMAND...

Standard output of the tool is a terminal, as at a console, so each report line shows up
when it is printed; standard input is a pipe that gets one line end after each finished
pass, so the tool runs exactly N passes and then waits until it is stopped. Prints the
tool's lines as they are, then "#pass-ms I MS" per pass (the first from the start, the
others from the line end that released them), or "#error ..." when the passes did not
all finish in time.
"""

import argparse
import os
import select
import signal
import subprocess
import sys
import time

FINISHED = "[proxy] automatic proxy check finished"


def stop(proc):
    # The tool's own session: whatever it started (wineserver, a PAC child) goes too.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--passes", type=int, required=True)
    parser.add_argument("--timeout", type=float, required=True)
    parser.add_argument("--stderr", default=os.devnull)
    parser.add_argument("command", nargs="+")
    opts = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)

    master, slave = os.openpty()
    with open(opts.stderr, "ab") as err:
        started = time.monotonic()
        proc = subprocess.Popen(
            opts.command, stdin=subprocess.PIPE, stdout=slave, stderr=err, start_new_session=True
        )
    os.close(slave)
    deadline = started + opts.timeout
    released = started
    finished = 0
    pending = b""
    error = None
    try:
        while finished < opts.passes:
            left = deadline - time.monotonic()
            if left <= 0:
                error = f"timeout after {opts.timeout:g} s with {finished} of {opts.passes} passes finished"
                break
            ready, _, _ = select.select([master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                error = f"tool ended (status {proc.wait()}) after {finished} of {opts.passes} passes"
                break
            pending += chunk
            while b"\n" in pending:
                raw, pending = pending.split(b"\n", 1)
                line = raw.decode(errors="replace").rstrip("\r")
                print(line)
                if line != FINISHED:
                    continue
                now = time.monotonic()
                print(f"#pass-ms {finished + 1} {(now - released) * 1000:.1f}")
                finished += 1
                if finished < opts.passes:
                    released = time.monotonic()
                    proc.stdin.write(b"\n")
                    proc.stdin.flush()
        if pending:
            print(pending.decode(errors="replace").rstrip("\r\n"))
    finally:
        stop(proc)
        os.close(master)
    if error:
        print("#error " + error)
        sys.exit(1)


if __name__ == "__main__":
    main()
