#!/usr/bin/python3
"""Runs the tool for a number of passes and measures each one, for `make bench`.

  pass_latency.py --label LABEL --network NET --passes N --timeout S -- COMMAND...

Driven as the lab drives it (lab/tool_driver.py), keeping the numbers: the time from the
start to the first report line, each released pass from the line end written to the
tool's stdin to that pass's "finished" line, the tool's peak resident memory (VmHWM) after
every pass and the lines of the last pass. The tool is the process named proxyscout (or
proxyscout.exe, under Wine) in the session it starts.
Prints one JSON object, or exits 1 with the reason on stderr.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lab"))
from tool_driver import drive  # noqa: E402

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

    first_line_ms = None
    pass_ms, hwm_kib = [], []
    lines = []  # of the pass in progress, then of the last one

    def on_line(line, ms):
        nonlocal first_line_ms
        if first_line_ms is None:
            first_line_ms = ms
        if ms is not None:
            lines.append(line)

    def on_pass(number, ms, proc):
        pass_ms.append(ms)
        hwm_kib.append(tool_hwm_kib(proc.pid))
        if number < opts.passes:
            lines.clear()

    error = drive(opts.command, opts.passes, opts.timeout, on_line=on_line, on_pass=on_pass)
    if error:
        print(f"pass_latency: {opts.label} on {opts.network}: {error}", file=sys.stderr)
        sys.exit(1)
    # The first pass is timed from the start, so it is kept apart from the released ones.
    print(json.dumps({"label": opts.label, "network": opts.network, "first_line_ms": first_line_ms,
                      "first_pass_ms": pass_ms[0], "pass_ms": pass_ms[1:], "hwm_kib": hwm_kib,
                      "last_pass_lines": lines}))


if __name__ == "__main__":
    main()
