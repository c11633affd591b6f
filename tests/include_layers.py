#!/usr/bin/env python3
"""Refuses an include the link graph does not back, and a link that breaks the layers.

Usage: include_layers.py TARGETS_FILE SOURCE_DIR

TARGETS_FILE is written by cmake/include_layers.cmake: per target its sources, its header
set and its links. A file compiled for a target may include, by a quoted path, the headers
of the folders of that target's sources and of the libraries it links (their public links
too), and the headers listed in the header sets of those libraries. Every header reached
from a source is held to the rule of the target the source is compiled for.
"""
import pathlib
import re
import sys

# A step never stands on the decider that drives it, nor on the module that assembles
# them; the service never stands on the tool's own libraries.
STEP_FOLDERS = ("service/common", "service/dhcp", "service/dns", "service/fetch", "service/pac")
ABOVE_THE_STEPS = {"service_query", "winhttp"}
TOOL_TARGETS = {"proxy", "platform", "proxyscout"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


class Target:
    def __init__(self, name):
        self.name = name
        self.folder = ""
        self.sources = []
        self.headers = []
        self.links = []
        self.public_links = []


def read_targets(path):
    targets = {}
    current = None
    for line in pathlib.Path(path).read_text().splitlines():
        key, _, value = line.partition(" ")
        if key == "target":
            current = targets.setdefault(value, Target(value))
        elif key == "folder":
            current.folder = value
        elif key == "source":
            current.sources.append(value)
        elif key == "header":
            current.headers.append(value)
        elif key == "link":
            current.links.append(value)
        elif key == "public_link":
            current.public_links.append(value)
    return targets


def linked(targets, target):
    """The targets whose headers target's files may include: itself, its links, and the
    public links of those, as a compile of target sees them."""
    seen = {target.name}
    work = [name for name in target.links if name in targets]
    while work:
        name = work.pop()
        if name in seen:
            continue
        seen.add(name)
        work.extend(link for link in targets[name].public_links if link in targets)
    return seen


def folders_of(target):
    return {str(pathlib.PurePosixPath(source).parent) for source in target.sources}


def allowed(targets, names):
    folders, files = set(), set()
    for name in names:
        folders |= folders_of(targets[name])
        files |= set(targets[name].headers)
    return folders, files


def include_faults(source_dir, target, folders, files):
    faults = []
    seen = set()
    work = [(source, source) for source in target.sources]
    while work:
        path, source = work.pop()
        if path in seen:
            continue
        seen.add(path)
        file = source_dir / path
        if not file.is_file():
            continue  # generated in the build tree: its folder was checked where it was named
        for included in INCLUDE.findall(file.read_text(errors="replace")):
            folder = str(pathlib.PurePosixPath(included).parent)
            if folder not in folders and included not in files:
                faults.append(f"{path} (compiled for {target.name} from {source}) includes "
                              f"{included}, a header of no library {target.name} links")
            else:
                work.append((included, source))
    return faults


def layer_faults(targets, target, reached):
    faults = []
    if target.folder.startswith("service"):
        for name in sorted(reached & TOOL_TARGETS):
            faults.append(f"{target.name} (service/) links {name}, a library of the tool")
    if target.folder.startswith(STEP_FOLDERS):
        for name in sorted(reached & ABOVE_THE_STEPS):
            faults.append(f"{target.name} (a step) links {name}, which drives the steps")
    return faults


def main():
    targets = read_targets(sys.argv[1])
    source_dir = pathlib.Path(sys.argv[2])
    faults = []
    for target in targets.values():
        reached = linked(targets, target)
        folders, files = allowed(targets, reached)
        faults += include_faults(source_dir, target, folders, files)
        faults += layer_faults(targets, target, reached)
    for fault in faults:
        print(fault)
    checked = sum(len(target.sources) for target in targets.values())
    print(f"{len(targets)} targets, {checked} sources checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
