#!/usr/bin/python3
"""Runs the tool for a number of passes and measures each one, for `make bench`.

  pass_latency.py --label LABEL --network NET --passes N --timeout S -- COMMAND...

Like lab/drive.py (standard output a terminal, standard input a pipe that gets one line end
per finished pass), but it keeps the numbers: the time from the start to the first report
line, each released pass from the line end written to the tool's stdin to that pass's
"finished" line, the tool's peak resident memory (VmHWM) after every pass and the lines of
the last pass. The tool is
the process named proxyscout (or proxyscout.exe, under Wine) in the session it starts.
Prints one JSON object, or exits 1 with the reason on stderr.
"""

import argparse
import json
import os
import select
import signal
import subprocess
import sys
import time

FINISHED = b"[proxy] automatic proxy check finished"
TOOL_NAMES = ("proxyscout", "proxyscout.exe")


def session_members(sid):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.getsid(int(entry)) == sid:
                    yield int(entry)
            except OSError:
                pass


def tool_hwm_kib(sid):
    """VmHWM of the tool's own process; None while it is not (yet) there."""
    for pid in session_members(sid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() not in TOOL_NAMES:
                    continue
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--label", required=True)
    parser.add_argument("--network", required=True)
    parser.add_argument("--passes", type=int, required=True)
    parser.add_argument("--timeout", type=float, required=True)
    parser.add_argument("command", nargs="+")
    opts = parser.parse_args()

    master, slave = os.openpty()
    started = time.monotonic()
    proc = subprocess.Popen(opts.command, stdin=subprocess.PIPE, stdout=slave,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    deadline = started + opts.timeout
    released = started
    first_line_ms = None
    pass_ms, hwm_kib = [], []
    lines = []  # of the pass in progress, then of the last one
    pending = b""
    error = None
    try:
        while len(pass_ms) < opts.passes and error is None:
            left = deadline - time.monotonic()
            if left <= 0:
                error = f"timeout with {len(pass_ms)} of {opts.passes} passes finished"
                break
            ready, _, _ = select.select([master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                error = f"tool ended after {len(pass_ms)} of {opts.passes} passes"
                break
            now = time.monotonic()
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                if first_line_ms is None:
                    first_line_ms = (now - started) * 1000
                line = line.rstrip(b"\r")
                lines.append(line.decode(errors="replace"))
                if line != FINISHED:
                    continue
                pass_ms.append((now - released) * 1000)
                hwm_kib.append(tool_hwm_kib(proc.pid))
                if len(pass_ms) < opts.passes:
                    lines = []
                    released = time.monotonic()
                    proc.stdin.write(b"\n")
                    proc.stdin.flush()
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        os.close(master)
    if error:
        print(f"pass_latency: {opts.label} on {opts.network}: {error}", file=sys.stderr)
        sys.exit(1)
    # The first pass is timed from the start, so it is kept apart from the released ones.
    print(json.dumps({"label": opts.label, "network": opts.network, "first_line_ms": first_line_ms,
                      "first_pass_ms": pass_ms[0], "pass_ms": pass_ms[1:], "hwm_kib": hwm_kib,
                      "last_pass_lines": lines}))


if __name__ == "__main__":
    main()
