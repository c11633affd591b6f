#!/usr/bin/env python3
"""Refuses an include the link graph does not back, and a link that breaks the layers.

Usage: include_layers.py TARGETS_FILE SOURCE_DIR

TARGETS_FILE is written by cmake/include_layers.cmake: per target its sources, its header
set and its links. A file compiled for a target may include, by a quoted or an angled path
of the tree, the headers of the folders of that target's sources and of the libraries it
links (their public links too), and the headers listed in the header sets of those
libraries; never a header whose own .cpp is compiled for a library it does not link,
though it shares that folder (a loaded module's or a program's header is the interface
of a process boundary, not a library's). Every header reached from a source is held to the rule of
the target the source is compiled for.

The service's layers: common, under the steps (dhcp, dns, fetch, pac), under the query
(the decider, which sees the steps through its own interfaces only), under the module
that wires them. A library reaches only the layers its own rank allows, and no step
another step; a step's subfolders are of that step. In pac/, the parent's side (the
evaluator, in pac/) and the engine's side (the engine, its built-in code, pac_eval.so, in
pac/engine/) are two processes' code: neither links the other nor compiles a file of the
other's folder. They share only header sets of no sources (pac_eval.so's interface).
"""
import pathlib
import re
import sys

# The service never stands on the tool's own libraries.
TOOL_TARGETS = {"proxy", "platform", "proxyscout"}

# Each folder's layer, and the layers a library of it may reach besides its own folder.
LAYER_OF = {
    "service/common": "common",
    "service/dhcp": "step",
    "service/dns": "step",
    "service/fetch": "step",
    "service/pac": "step",
    "service/query": "query",
    "service/module": "module",
}
REACHES = {
    "common": set(),
    "step": {"common"},
    "query": {"common"},
    "module": {"common", "step", "query"},
}
# The two sides of pac/, which run in two processes, each in its own folder.
PAC_SIDE_OF = {
    "service/pac": "parent",
    "service/pac/engine": "engine",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)


class Target:
    def __init__(self, name):
        self.name = name
        self.type = ""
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
        elif key == "type":
            current.type = value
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


# What another target can link, and so owns the headers of its sources.
LINKABLE = {"STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}


def owners_of(targets):
    """Each header whose .cpp is compiled for exactly one library, and that library."""
    owners = {}
    for target in targets.values():
        if target.type not in LINKABLE:
            continue
        for source in target.sources:
            if source.endswith(".cpp"):
                owners.setdefault(source[:-4] + ".h", set()).add(target.name)
    return {header: next(iter(names)) for header, names in owners.items() if len(names) == 1}


def include_faults(source_dir, target, reached, folders, files, owners):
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
            if not (source_dir / included).is_file():
                continue  # the system's, or generated
            folder = str(pathlib.PurePosixPath(included).parent)
            owner = owners.get(included)
            where = f"{path} (compiled for {target.name} from {source}) includes {included}"
            if owner is not None and owner not in reached:
                faults.append(f"{where}, a header of {owner}, which {target.name} does not link")
            elif folder not in folders and included not in files:
                faults.append(f"{where}, a header of no library {target.name} links")
            else:
                work.append((included, source))
    return faults


def step_of(folder):
    """The folder of the step (or layer) that folder stands in: service/pac for
    service/pac/engine."""
    return "/".join(pathlib.PurePosixPath(folder).parts[:2])


def pac_side(target):
    """The side of pac target is on; none for a header set of no sources, which both sides
    may stand on (what it links publicly is held to the rule of each that links it)."""
    if target.type == "INTERFACE_LIBRARY" and not target.sources:
        return None
    return PAC_SIDE_OF.get(target.folder)


def layer_faults(targets, target, reached):
    faults = []
    if target.folder.startswith("service"):
        for name in sorted(reached & TOOL_TARGETS):
            faults.append(f"{target.name} (service/) links {name}, a library of the tool")
    layer = LAYER_OF.get(step_of(target.folder))
    for name in sorted(reached - {target.name}):
        other = targets[name]
        other_layer = LAYER_OF.get(step_of(other.folder))
        if layer is None or other_layer is None or step_of(other.folder) == step_of(target.folder):
            continue
        if other_layer not in REACHES[layer]:
            faults.append(f"{target.name} ({layer}, {target.folder}) links {name} "
                          f"({other_layer}, {other.folder}), which its layer may not reach")
    side = pac_side(target)
    if side is None:
        return faults
    for name in sorted(reached - {target.name}):
        other_side = pac_side(targets[name])
        if other_side is not None and other_side != side:
            faults.append(f"{target.name} ({side} side of pac) links {name} "
                          f"({other_side} side)")
    for source in target.sources:
        source_side = PAC_SIDE_OF.get(str(pathlib.PurePosixPath(source).parent))
        if source_side is not None and source_side != side:
            faults.append(f"{target.name} ({side} side of pac) compiles {source}, a file of "
                          f"the {source_side} side")
    return faults


def faults_of(targets, source_dir):
    owners = owners_of(targets)
    faults = []
    for target in targets.values():
        reached = linked(targets, target)
        folders, files = allowed(targets, reached)
        faults += include_faults(source_dir, target, reached, folders, files, owners)
        faults += layer_faults(targets, target, reached)
    return faults


def main():
    targets = read_targets(sys.argv[1])
    faults = faults_of(targets, pathlib.Path(sys.argv[2]))
    for fault in faults:
        print(fault)
    checked = sum(len(target.sources) for target in targets.values())
    print(f"{len(targets)} targets, {checked} sources checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
