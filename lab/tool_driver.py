"""Drives the tool as a console user would, for the lab, the soak and the benchmarks.

Standard output of the tool is a terminal, so each report line shows up when it is
printed; standard input is a pipe that gets one line end after each finished pass, so the
tool runs exactly the passes asked for and then waits until it is stopped.
"""

import contextlib
import os
import select
import signal
import subprocess
import time

FINISHED = "[proxy] automatic proxy check finished"


@contextlib.contextmanager
def console(command, stdin, stderr):
    """Runs command with a terminal for its output, in a session of its own; yields the
    process and the terminal's reading end. On the way out the session is killed: whatever
    the tool started (wineserver, a PAC child) goes too."""
    master, slave = os.openpty()
    try:
        proc = subprocess.Popen(command, stdin=stdin, stdout=slave, stderr=stderr,
                                start_new_session=True)
    finally:
        os.close(slave)
    try:
        yield proc, master
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        os.close(master)


def read_some(master, left):
    """What the tool printed within left seconds: None when nothing came, b"" once its
    terminal closed."""
    ready, _, _ = select.select([master], [], [], left)
    if not ready:
        return None
    try:
        return os.read(master, 4096)
    except OSError:
        return b""


def drive(command, passes, timeout, on_line=None, on_pass=None, stderr=subprocess.DEVNULL,
          gap=0.0):
    """Runs command for `passes` passes, within `timeout` seconds, each next pass released
    `gap` seconds after the last one finished.

    on_line(line, ms_since_start) sees every line (and a last unfinished one);
    on_pass(number, ms, proc) runs after each finished pass, while the tool waits for its
    next line end; ms is from the start for the first pass, else from the line end that
    released it. on_pass may return a text to stop with that error.
    Returns None, or the text of what went wrong.
    """
    started = time.monotonic()
    with console(command, subprocess.PIPE, stderr) as (proc, master):
        deadline = started + timeout
        released = started
        finished = 0
        pending = b""
        try:
            while finished < passes:
                left = deadline - time.monotonic()
                if left <= 0:
                    return f"timeout after {timeout:g} s with {finished} of {passes} passes finished"
                chunk = read_some(master, left)
                if chunk is None:
                    continue
                if not chunk:
                    return f"tool ended (status {proc.wait()}) after {finished} of {passes} passes"
                now = time.monotonic()
                pending += chunk
                while b"\n" in pending and finished < passes:
                    raw, pending = pending.split(b"\n", 1)
                    line = raw.decode(errors="replace").rstrip("\r")
                    if on_line:
                        on_line(line, (now - started) * 1000)
                    if line != FINISHED:
                        continue
                    finished += 1
                    if on_pass:
                        error = on_pass(finished, (now - released) * 1000, proc)
                        if error:
                            return error
                    if finished < passes:
                        time.sleep(gap)
                        released = time.monotonic()
                        proc.stdin.write(b"\n")
                        proc.stdin.flush()
            return None
        finally:
            if pending.strip() and on_line:
                on_line(pending.decode(errors="replace").rstrip("\r\n"), None)
