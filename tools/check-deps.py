#!/usr/bin/python3
"""Checks that tools/install-deps.sh installs every Debian package that the
tests, tools, benchmarks and fuzzers reach outside the build: each Python
module that a script imports (also Python embedded in string literals of C++
sources or shell scripts) and each program or file named by its absolute path
(/usr/bin/..., /usr/lib/..., /bin/...).

A package counts as installed by the script when the script lists it, when one
it lists depends on it (Depends or Pre-Depends, transitively, as installed
here), or when Debian marks it Essential (on every Debian system). Run it after
install-deps.sh: only an installed package can tell its files and dependencies.
Exits 1 naming each module or path whose package is missing or not installed.

Usage: tools/check-deps.py
"""
import ast
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"

# An absolute path into the system's programs, libraries or data, standing
# alone (not the tail of a longer path in the build tree).
PATH_RE = re.compile(r"(?<![^\s\"'`!=(\[,:])(/(?:usr/)?(?:s?bin|lib|lib64|libexec|share)/[\w.+@/-]*[\w+])")
# A string literal: C++ raw strings, then double- and single-quoted ones.
LITERAL_RE = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:\\.|[^"\\\n])*)"|\'((?:\\.|[^\'\\\n])*)\'', re.S)
# A Python import statement, one per line or ';'.
IMPORT_RE = re.compile(r"^\s*(?:import\s+([\w.]+(?:\s+as\s+\w+)?(?:\s*,\s*[\w.]+(?:\s+as\s+\w+)?)*)\s*$"
                       r"|from\s+([\w.]+)\s+import\s)")
SOURCE_SUFFIXES = (".cpp", ".h", ".sh", ".cmake", ".txt")


def listed_packages():
    with open(os.path.join(ROOT, "tools", "install-deps.sh"), encoding="utf-8") as script:
        match = re.search(r'^PACKAGES="([^"]*)"', script.read(), re.M)
    if not match:
        sys.exit("check-deps: no PACKAGES=\"...\" list in tools/install-deps.sh")
    return set(match.group(1).split())


def scanned_files():
    """The project's text files, outside .git and build trees."""
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = sorted(d for d in subfolders if d != ".git"
                               and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, "rb") as file:
                data = file.read()
            if b"\0" not in data:
                yield os.path.relpath(path, ROOT), data.decode("utf-8", "replace")


def top_modules_of_statement(statement):
    match = IMPORT_RE.match(statement)
    if not match:
        return []
    if match.group(2):
        return [] if match.group(2).startswith(".") else [match.group(2).split(".")[0]]
    return [name.split()[0].split(".")[0] for name in match.group(1).split(",")]


def imported_modules(name, text):
    """The top-level modules that Python code in the file imports."""
    if name.endswith(".py"):
        modules = set()
        for node in ast.walk(ast.parse(text, name)):
            if isinstance(node, ast.Import):
                modules.update(alias.name.split(".")[0] for alias in node.names)
            elif isinstance(node, ast.ImportFrom) and node.level == 0:
                modules.add(node.module.split(".")[0])
        return modules
    if not name.endswith(SOURCE_SUFFIXES) and not text.startswith("#!"):
        return set()
    modules = set()
    for literal in LITERAL_RE.finditer(text):
        code = literal.group(2)
        if code is None:
            code = (literal.group(3) or literal.group(4) or "").replace("\\n", "\n")
        for statement in re.split(r"[\n;]", code):
            modules.update(top_modules_of_statement(statement))
    return modules


def module_files(modules):
    """module -> the file (or folder) it is loaded from, as /usr/bin/python3
    imports it without the user's site or environment; None when it is not
    installed. Built-in modules come from the interpreter itself."""
    probe = ("import importlib, os, sys\n"
             "for name in sys.argv[1:]:\n"
             "    try: module = importlib.import_module(name)\n"
             "    except ImportError: module = None\n"
             "    if module is None: where = ''\n"
             "    elif getattr(module, '__file__', None): where = module.__file__\n"
             "    elif hasattr(module, '__path__'): where = list(module.__path__)[0]\n"
             "    else: where = os.path.realpath(sys.executable)\n"
             "    print(where)\n")
    names = sorted(modules)
    result = subprocess.run([PYTHON, "-I", "-c", probe, *names], capture_output=True, text=True, check=True)
    return {name: where or None for name, where in zip(names, result.stdout.splitlines())}


def spellings(path):
    """The names dpkg may know a file by. It knows each under one of two, with
    or without the /usr in front (the top-level program and library folders
    are links into /usr), and a program picked through /etc/alternatives only
    by its target."""
    names = []
    for name in (path, os.path.realpath(path)):
        names += [name, name[len("/usr"):] if name.startswith("/usr/") else "/usr" + name]
    return names


def owners(paths):
    """path -> the packages that own it (empty when none does), from one dpkg
    call for all of them."""
    names = sorted({name for path in paths for name in spellings(path)})
    listing = subprocess.run(["dpkg", "-S", *names], capture_output=True, text=True).stdout
    known = {}
    for line in listing.splitlines():
        if line.startswith("diversion by") or ": " not in line:
            continue
        packages, name = line.split(": ", 1)
        known.setdefault(name, set()).update(p.split(":")[0] for p in packages.split(", "))
    return {path: next((known[name] for name in spellings(path) if name in known), set()) for path in paths}


def installed_closure(roots):
    """Every installed package that the roots and the Essential packages
    pull in through Depends and Pre-Depends, the roots' own included; and the
    roots that are not installed."""
    fields = "${Package}\t${db:Status-Abbrev}\t${Essential}\t${Provides}\t${Pre-Depends}, ${Depends}\n"
    listing = subprocess.run(["dpkg-query", "-W", "-f", fields], capture_output=True, text=True, check=True).stdout
    installed, essential, providers, depends = set(), set(), {}, {}
    for line in listing.splitlines():
        package, status, is_essential, provides, needs = line.split("\t")
        if not status.startswith("ii"):
            continue
        installed.add(package)
        if is_essential == "yes":
            essential.add(package)
        for virtual in filter(None, (p.split("(")[0].strip() for p in provides.split(","))):
            providers.setdefault(virtual, set()).add(package)
        depends.setdefault(package, []).extend(group for group in needs.split(",") if group.strip())

    def satisfiers(group):
        names = {alternative.split("(")[0].strip().split(":")[0] for alternative in group.split("|")}
        found = set()
        for name in names:
            if name in installed:
                found.add(name)
            found |= providers.get(name, set())
        return found

    closure = set()
    pending = [p for p in roots if p in installed] + sorted(essential)
    while pending:
        package = pending.pop()
        if package in closure:
            continue
        closure.add(package)
        for group in depends.get(package, []):
            pending.extend(satisfiers(group) - closure)
    return closure, sorted(roots - installed)


def main():
    listed = listed_packages()
    modules, paths = {}, {}  # what -> the files that use it
    for name, text in scanned_files():
        for module in imported_modules(name, text):
            modules.setdefault(module, []).append(name)
        for path in PATH_RE.findall(text):
            paths.setdefault(path, []).append(name)

    # what -> the file it is loaded from (None when it is not installed), and its users
    used = {f"Python module {module}": (file, modules[module]) for module, file in module_files(modules).items()}
    used.update((path, (path, paths[path])) for path in sorted(paths))
    found = owners([file for file, _ in used.values() if file and os.path.exists(file)])

    closure, not_installed = installed_closure(listed)
    problems = [f"{p}: listed in tools/install-deps.sh but not installed (run it first)" for p in not_installed]
    for what, (file, users) in used.items():
        where = f"{what} (used by {', '.join(sorted(set(users)))})"
        if file not in found:
            problems.append(f"{where}: not installed")
        elif not found[file]:
            problems.append(f"{where}: {file} belongs to no Debian package")
        elif not found[file] & closure:
            problems.append(f"{where}: its package {', '.join(sorted(found[file]))} "
                            "is not installed by tools/install-deps.sh")

    if problems:
        print("check-deps: packages missing from tools/install-deps.sh:", *problems, sep="\n  ", file=sys.stderr)
        return 1
    print(f"check-deps: {len(modules)} Python modules and {len(paths)} outside paths, "
          "each from a package that tools/install-deps.sh installs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
