#!/usr/bin/env python3
"""The layer check against faults planted in a copy of the real tree: each must fail it.

Usage: include_layers_test.py TARGETS_FILE SOURCE_DIR
"""
import pathlib
import shutil
import sys
import tempfile

import include_layers

# What is planted, and a piece of the fault the check must name. An include goes at the
# top of a file; a link or a source is added to a target of the targets file.
PLANTED = [
    ("a step includes the decider by an angled path",
     {"include": ("service/dns/host_lookups.cpp", "<service/query/decider.h>")},
     "includes service/query/decider.h"),
    ("a step includes the decider by a quoted path",
     {"include": ("service/fetch/fetcher.cpp", '"service/query/decider.h"')},
     "includes service/query/decider.h"),
    ("a step links and includes another step",
     {"include": ("service/dns/host_lookups.cpp", '"service/dhcp/packet.h"'),
      "link": ("service_dns", "service_dhcp")},
     "service_dns (step, service/dns) links service_dhcp"),
    ("the base layer links a step",
     {"link": ("service_common", "service_dhcp")},
     "service_common (common, service/common) links service_dhcp"),
    ("the query links a step around its own interfaces",
     {"link": ("service_query", "service_dhcp")},
     "service_query (query, service/query) links service_dhcp"),
    ("the parent's side of pac includes the engine",
     {"include": ("service/pac/evaluator.cpp", '"service/pac/engine/pac_engine.h"')},
     "a header of service_pac_engine, which service_pac does not link"),
    ("the module's interface header reaches into the engine",
     {"include": ("service/pac/engine/engine_module.h", '"service/pac/engine/pac_engine.h"')},
     "(compiled for service_pac from service/pac/evaluation_child.cpp) includes "
     "service/pac/engine/pac_engine.h, a header of service_pac_engine"),
    ("the parent's side of pac links the engine",
     {"link": ("service_pac", "service_pac_engine")},
     "service_pac (parent side of pac) links service_pac_engine"),
    ("the engine links the parent's side of pac",
     {"link": ("service_pac_engine", "service_pac")},
     "service_pac_engine (engine side of pac) links service_pac (parent side)"),
    ("the engine includes a header of the parent's side",
     {"include": ("service/pac/engine/pac_engine.cpp", '"service/pac/evaluation_messages.h"')},
     "includes service/pac/evaluation_messages.h, a header of service_pac, which "
     "service_pac_engine does not link"),
    ("the parent's side of pac compiles a file of the engine's",
     {"source": ("service_pac", "service/pac/engine/engine_threads.cpp")},
     "service_pac (parent side of pac) compiles service/pac/engine/engine_threads.cpp"),
    ("the service includes the tool",
     {"include": ("service/common/trace.cpp", '"proxy/proxy_url.h"')},
     "includes proxy/proxy_url.h"),
]


def planted_tree(source_dir, targets_text, plant, work):
    """A copy of the tree's C++ files and the targets file, with plant made in them."""
    tree = work / "tree"
    for path in source_dir.rglob("*"):
        relative = path.relative_to(source_dir)
        if relative.parts[0] in ("app", "platform", "proxy", "service", "text") and \
                path.suffix in (".cpp", ".h") and path.is_file():
            (tree / relative).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, tree / relative)
    if "include" in plant:
        file, header = plant["include"]
        target = tree / file
        target.write_text(f"#include {header}\n" + target.read_text())
    for kind, added in (("link", lambda link: [f"link {link}", f"public_link {link}"]),
                        ("source", lambda source: [f"source {source}"])):
        if kind in plant:
            name, value = plant[kind]
            lines = targets_text.splitlines()
            at = lines.index(f"target {name}") + 1
            lines[at:at] = added(value)
            targets_text = "\n".join(lines) + "\n"
    targets_file = work / "targets.txt"
    targets_file.write_text(targets_text)
    return include_layers.read_targets(targets_file), tree


def main():
    targets_text = pathlib.Path(sys.argv[1]).read_text()
    source_dir = pathlib.Path(sys.argv[2])
    failed = 0
    for what, plant, fault in [("nothing planted", {}, None)] + PLANTED:
        with tempfile.TemporaryDirectory() as work:
            targets, tree = planted_tree(source_dir, targets_text, plant, pathlib.Path(work))
            faults = include_layers.faults_of(targets, tree)
        caught = any(fault in f for f in faults) if fault else not faults
        if not caught:
            failed += 1
            print(f"FAIL {what}: " + (f"no fault names '{fault}'" if fault else "faults found"))
            for f in faults:
                print(f"    {f}")
    print(f"{len(PLANTED)} planted faults, {failed} not caught as they should be")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
