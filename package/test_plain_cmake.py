#!/usr/bin/python3
"""Checks the README's "From source with plain CMake" against this machine, so the two
cannot drift apart: the packages its apt-get line of each Debian release installs are the
build and service groups of tools/ensure-packages for that release, and its configure step, run as written (and once more for
Windows, with the one package the README adds for it), uses no file of a package outside
that list and what the list depends on: every program, library and header CMake found,
and the pkg-config modules through their libraries. Ends with "N passed, N failed".

  package/test_plain_cmake.py
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
SECTION = "From source with plain CMake"
results = {"passed": 0, "failed": 0}


def report(name, ok, detail=""):
    results["passed" if ok else "failed"] += 1
    print(f"plain cmake: {'ok  ' if ok else 'FAIL'} {name}")
    if not ok and detail:
        print("\n".join("    " + line for line in detail.splitlines()))


def readme_section():
    text = (SOURCE / "README.md").read_text()
    start = text.index(SECTION)
    end = text.find("\n## ", start)
    return text[start:end if end >= 0 else len(text)]


def commands(section):
    """The lines of the section's first code block, continuation lines joined."""
    block = section.split("```\n", 2)[1]
    return block.replace("\\\n", " ").splitlines()


def listed_packages(lines):
    """The packages of each release's apt-get line, by the release its comment names."""
    lists = {}
    for line in lines:
        if "apt-get install" in line:
            command, _, release = line.partition("# Debian ")
            words = shlex.split(command)
            lists[release.strip()] = [w for w in words[words.index("install") + 1:]
                                      if not w.startswith("-")]
    return lists


def this_release():
    for line in Path("/etc/os-release").read_text().splitlines():
        if line.startswith("VERSION_ID="):
            return line.split("=", 1)[1].strip('"')
    return ""


def closure(packages):
    """The packages and everything they depend on, as apt would install them, and the
    essential packages that every Debian system has."""
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                          "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"]
                         + packages, check=True, capture_output=True, text=True).stdout
    names = {line.strip() for line in out.splitlines() if line and not line[0].isspace()}
    essential = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\n"],
                               check=True, capture_output=True, text=True).stdout
    names |= {line.split()[0] for line in essential.splitlines() if line.endswith(" yes")}
    return {n.split(":")[0] for n in names if not n.startswith("<")}


def owners_of_name(name):
    """The packages that hold a file of this name, on either side of the merged /usr."""
    names = {name, name[4:] if name.startswith("/usr/") else "/usr" + name}
    found = set()
    for n in names:
        out = subprocess.run(["dpkg", "-S", n], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.endswith(": " + n):
                found |= {p.strip().split(":")[0] for p in line[:-len(n) - 2].split(",")}
    return found


def owners(path):
    """The packages that hold a file under the name CMake found; for a name no package holds
    (an alternative's link, /usr/bin/c++), those that hold its target. A -dev package's
    link to a library is its own, so the library's package does not stand in for it."""
    return owners_of_name(str(path)) or owners_of_name(str(path.resolve()))


def found_files(cache, build_dir):
    """Every file CMake found, out of its cache: absolute paths outside the build and the
    sources (pkg-config modules show up as their libraries, pkgcfg_lib_*)."""
    for line in cache.read_text().splitlines():
        m = re.match(r"^([^#/][^:]*):[A-Z]+=(/.*)$", line)
        if not m:
            continue
        path = Path(m.group(2))
        if path.is_file() and not path.is_relative_to(build_dir) and not path.is_relative_to(SOURCE):
            yield m.group(1), path


def check_configure(name, configure, packages):
    allowed = closure(packages)
    with tempfile.TemporaryDirectory(prefix="proxyscout-plain-cmake.") as tmp:
        build_dir = Path(tmp)
        words = shlex.split(configure)
        words[words.index("-B") + 1] = str(build_dir)
        run = subprocess.run(words, cwd=SOURCE, capture_output=True, text=True)
        if run.returncode != 0:
            report(f"{name}: configures with the listed packages", False, run.stdout + run.stderr)
            return
        outside = []
        for variable, path in found_files(build_dir / "CMakeCache.txt", build_dir):
            held = owners(path)
            if not held & allowed:
                outside.append(f"{variable}={path} ({', '.join(sorted(held)) or 'no package'})")
        report(f"{name}: every file it found comes with the listed packages ({' '.join(packages)})",
               not outside, "\n".join(outside))
        check_second_configure(name, words, build_dir, run.stderr)


def compile_flags(build_dir):
    return {str(f.relative_to(build_dir)): f.read_text() for f in build_dir.rglob("flags.make")}


def check_second_configure(name, words, build_dir, first_stderr):
    """A flag that moves between configures rebuilds its target's objects in every build
    after the first; a warning is one a user has to read."""
    before = compile_flags(build_dir)
    run = subprocess.run(words, cwd=SOURCE, capture_output=True, text=True)
    after = compile_flags(build_dir)
    moved = [f for f in sorted(before.keys() | after.keys()) if before.get(f) != after.get(f)]
    report(f"{name}: a second configure changes no target's compile flags", run.returncode == 0
           and not moved, "\n".join(moved) + run.stderr)
    warnings = [text for text in (first_stderr, run.stderr) if "CMake Warning" in text]
    report(f"{name}: neither configure warns", not warnings, "\n".join(warnings))


def main():
    section = readme_section()
    lines = commands(section)
    lists = listed_packages(lines)
    for release in ("12", "13"):
        listed = lists.get(release, [])
        groups = subprocess.run([str(SOURCE / "tools/ensure-packages"), "--list", "build", "service"],
                                check=True, capture_output=True, text=True,
                                env={**os.environ, "DEBIAN_RELEASE": release}).stdout.split()
        report(f"the README lists the build and service groups of tools/ensure-packages for Debian {release}",
               sorted(listed) == sorted(groups),
               f"README: {' '.join(sorted(listed))}\ngroups: {' '.join(sorted(groups))}")
    # The configure steps below run on this machine, with its release's list.
    packages = lists.get(this_release(), [])
    configure = next(line for line in lines if line.startswith("cmake -S"))
    check_configure("linux", configure, packages)
    windows = re.search(r"add `(-DCMAKE_TOOLCHAIN_FILE=\S+)` \(package `([^`]+)`\)", " ".join(section.split()))
    if windows:
        check_configure("windows", f"{configure} {windows.group(1)}", packages + [windows.group(2)])
    else:
        report("the README names the Windows toolchain file and its package", False)
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
