#!/usr/bin/env python3
"""Checks the libraries' layering on the built archives and modules.

  check_layers.py NM LIB=ARCHIVE[:DEP,DEP...] ... NAME_module=SHARED_OBJECT:LIB[,LIB] ...

Every symbol a library leaves undefined and some library of ours defines must
be defined by the library itself or by one it depends on (DEP): so no header
of a library declares what only a library above it (or beside it) defines,
and the executable, which links the libraries a module depends on, has all a
module needs. Weak references are optional by design (a test that links a
module's code itself) and are left out.

A module (NAME_module=...:LIBS) must define none of the program's own
functions or data but those of its LIBS: a second copy of the program's code in a module would
mean a second copy of its state.
"""
import subprocess
import sys

STRONG = set("TDBRG")  # text, data, bss, read-only, small data


def symbols(nm, path, *options):
    out = subprocess.run([nm, "--format=posix", *options, path], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and not line.endswith(":"):
            yield parts[0], parts[1]


def main():
    nm, entries = sys.argv[1], sys.argv[2:]
    libs, modules = {}, {}
    for entry in entries:
        name, value = entry.split("=", 1)
        path, _, rest = value.partition(":")
        if name.endswith("_module"):
            modules[name] = (path, rest)
        else:
            libs[name] = (path, [d for d in rest.split(",") if d])

    defined, undefined = {}, {}
    for name, (path, _) in libs.items():
        syms = list(symbols(nm, path))
        defined[name] = {s for s, kind in syms if kind in STRONG}
        undefined[name] = {s for s, kind in syms if kind == "U"}

    def reach(name, seen=None):
        seen = set() if seen is None else seen
        if name not in seen:
            seen.add(name)
            for dep in libs[name][1]:
                reach(dep, seen)
        return seen

    owner = {}
    for name, syms in defined.items():
        for s in syms:
            owner.setdefault(s, set()).add(name)

    faults = []
    for name in libs:
        allowed = reach(name)
        for s in sorted(undefined[name] - defined[name]):
            where = owner.get(s)
            if where and not (where & allowed):
                faults.append(f"{name} needs {s}, defined only in {', '.join(sorted(where))}")

    for name, (path, own) in modules.items():
        own = set(own.split(","))
        for s, kind in symbols(nm, path, "--defined-only", "--dynamic"):
            where = owner.get(s)
            if kind in STRONG and where and not (where & own):
                faults.append(f"{name} carries its own copy of {s} ({', '.join(sorted(where))})")

    for fault in faults:
        print(fault)
    print(f"{len(libs)} libraries, {len(modules)} modules: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
