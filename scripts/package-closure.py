#!/usr/bin/env python3
"""Prints the packages that installing the given Debian packages brings on a
fresh machine: the packages themselves and, recursively, their Depends and
Pre-Depends. Of alternatives (a | b) only the first counts, as apt installs
the first one it can; a virtual package counts as its first provider."""
import subprocess
import sys


def direct_dependencies(packages):
    """{package: [dependency, ...]} for a batch of packages, one apt-cache call."""
    output = subprocess.run(
        ["apt-cache", "depends", "--no-recommends", "--no-suggests", "--no-conflicts", "--no-breaks",
         "--no-replaces", "--no-enhances", *packages],
        capture_output=True, text=True, check=False).stdout
    result, current, in_group, pending_virtual = {}, None, False, False
    for line in output.splitlines():
        if not line.startswith(" "):
            current = line.strip().split(":")[0]
            result.setdefault(current, [])
            in_group = pending_virtual = False
            continue
        stripped = line.strip()
        if line.startswith("    "):  # a provider of the virtual package just named
            if pending_virtual:
                result[current].append(stripped.split(":")[0])
                pending_virtual = False
            continue
        kind, _, name = stripped.partition(": ")
        if kind.lstrip("|") not in ("Depends", "PreDepends"):
            continue
        first_of_group = not in_group
        in_group = kind.startswith("|")  # more alternatives follow
        pending_virtual = False
        if not first_of_group:
            continue
        if name.startswith("<"):
            pending_virtual = True
        else:
            result[current].append(name.split(":")[0])
    return result


def closure(packages):
    seen, frontier = set(), set(packages)
    while frontier:
        seen |= frontier
        found = direct_dependencies(sorted(frontier))
        frontier = {dep for deps in found.values() for dep in deps} - seen
    return seen


if __name__ == "__main__":
    for name in sorted(closure(sys.argv[1:])):
        print(name)
