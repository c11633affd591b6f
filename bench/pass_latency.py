#!/usr/bin/python3
"""Runs clients side by side in one lab, pass by pass, and measures each pass, for `make bench`.

  pass_latency.py --network NET --delay-ms D --rtt-ms R --passes N --timeout S \
      --client LABEL COMMAND [--client LABEL COMMAND ...]

Each COMMAND (split as a shell would) is driven as the lab drives the tool: standard output
a terminal, standard input a pipe that gets one line end per pass. The clients start one
after the other, each waiting for its first pass (timed from its start); then every later
pass is released client by client, one pass at a time, the order turning each pass, so no
two run at once and drift in the machine's load reaches all alike. A pass ends at the tool's
"finished" line (or the floor's). Kept: the time from the start to the first line, each
released pass from the line end written to the finished line, the tool's peak resident
memory (VmHWM) after every pass, the lines of the last pass and the floor's step times.
Prints one JSON object per client, or exits 1 with the reason on stderr.
"""

import argparse
import json
import os
import re
import select
import shlex
import signal
import subprocess
import sys
import time

FINISHED = ("[proxy] automatic proxy check finished", "floor: pass finished")
TOOL_NAMES = ("proxyscout", "proxyscout.exe")
FLOOR_STEPS = re.compile(r"floor: dhcp ([\d.]+) ms .*lookup ([\d.]+) ms, get ([\d.]+) ms, eval ([\d.]+) ms")


def tool_hwm_kib(sid):
    """VmHWM of the tool's own process in session sid; None while it is not (yet) there."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.getsid(int(entry)) != sid:
                continue
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() not in TOOL_NAMES:
                    continue
            with open(f"/proc/{entry}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
    return None


class Client:
    def __init__(self, label, command):
        self.label, self.command = label, command
        self.first_line_ms = self.first_pass_ms = None
        self.pass_ms, self.hwm_kib, self.steps, self.lines = [], [], [], []
        self.proc = self.master = None
        self.pending = b""
        self.started = self.released = self.line_time = None

    def start(self):
        self.master, slave = os.openpty()
        self.started = self.released = time.monotonic()
        self.proc = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=slave,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(slave)

    def release(self):
        self.lines = []
        self.released = time.monotonic()
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()

    def finish_pass(self, deadline):
        """Reads up to this pass's finished line; the error text, or None."""
        while True:
            while b"\n" in self.pending:
                raw, self.pending = self.pending.split(b"\n", 1)
                line = raw.decode(errors="replace").rstrip("\r")
                if self.first_line_ms is None:
                    self.first_line_ms = (self.line_time - self.started) * 1000
                self.lines.append(line)
                if line in FINISHED:
                    self.record((self.line_time - self.released) * 1000)
                    return None
            left = deadline - time.monotonic()
            if left <= 0:
                return f"{self.label}: timeout in pass {len(self.pass_ms) + 2}"
            if not select.select([self.master], [], [], left)[0]:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                return f"{self.label}: ended (status {self.proc.wait()}) in pass {len(self.pass_ms) + 2}"
            self.line_time = time.monotonic()
            self.pending += chunk

    def record(self, ms):
        if self.first_pass_ms is None:
            self.first_pass_ms = ms
        else:
            self.pass_ms.append(ms)
        self.hwm_kib.append(tool_hwm_kib(self.proc.pid))
        for line in self.lines:
            m = FLOOR_STEPS.match(line)
            if m:
                self.steps.append([float(v) for v in m.groups()])

    def stop(self):
        if self.proc is None:
            return
        # The client's own session: whatever it started (wineserver, a PAC child) goes too.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        os.close(self.master)


def run(clients, passes, deadline):
    for client in clients:
        client.start()
        error = client.finish_pass(deadline)
        if error:
            return error
    for number in range(1, passes):
        turn = number % len(clients)
        for client in clients[turn:] + clients[:turn]:
            client.release()
            error = client.finish_pass(deadline)
            if error:
                return error
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--network", required=True)
    parser.add_argument("--delay-ms", type=float, required=True)
    parser.add_argument("--rtt-ms", type=float, required=True)
    parser.add_argument("--passes", type=int, required=True)
    parser.add_argument("--timeout", type=float, required=True)
    parser.add_argument("--client", nargs=2, action="append", required=True,
                        metavar=("LABEL", "COMMAND"))
    opts = parser.parse_args()

    clients = [Client(label, shlex.split(command)) for label, command in opts.client]
    try:
        error = run(clients, opts.passes, time.monotonic() + opts.timeout)
    finally:
        for client in clients:
            client.stop()
    if error:
        print(f"pass_latency: {opts.network} at {opts.delay_ms:g} ms: {error}", file=sys.stderr)
        sys.exit(1)
    for c in clients:
        print(json.dumps({"label": c.label, "network": opts.network, "delay_ms": opts.delay_ms,
                          "rtt_ms": opts.rtt_ms, "first_line_ms": c.first_line_ms,
                          "first_pass_ms": c.first_pass_ms, "pass_ms": c.pass_ms,
                          "hwm_kib": c.hwm_kib, "steps": c.steps, "last_pass_lines": c.lines}))


if __name__ == "__main__":
    main()
