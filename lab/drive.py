#!/usr/bin/python3
"""Runs the tool for a fixed number of passes and times each one.

  drive.py --passes N --timeout SECONDS [--gap SECONDS] [--stderr FILE] -- COMMAND...

Prints the tool's lines as they are, then "#pass-ms I MS" per pass (the first from the
start, the others from the line end that released them), or "#error ..." when the passes
did not all finish in time. How the tool is driven: tool_driver.py.
"""

import argparse
import os
import sys

from tool_driver import drive


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--passes", type=int, required=True)
    parser.add_argument("--timeout", type=float, required=True)
    parser.add_argument("--gap", type=float, default=0.0)
    parser.add_argument("--stderr", default=os.devnull)
    parser.add_argument("command", nargs="+")
    opts = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)

    def report_pass(number, ms, _proc):
        print(f"#pass-ms {number} {ms:.1f}")

    with open(opts.stderr, "ab") as err:
        error = drive(opts.command, opts.passes, opts.timeout,
                      on_line=lambda line, _ms: print(line), on_pass=report_pass, stderr=err, gap=opts.gap)
    if error:
        print("#error " + error)
        sys.exit(1)


if __name__ == "__main__":
    main()
