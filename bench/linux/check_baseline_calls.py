#!/usr/bin/env python3
"""check_baseline_calls.py README BIN_DIR EMPTY_LIBRARY OWN_BLOCK_DIR PLAIN_C_DIR...

Runs each Linux baseline that bench/README.md's table "What each baseline
calls" lists once under strace, and fails when the calls it makes on its
object (by the object's name, a descriptor of it, or the address of a view
of it) are not the ones the table's row gives: its "each cycle" calls some
whole number of times, and its "around the cycles" calls some whole
number of times besides. A lock call (fcntl) is named by its command.
BIN_DIR holds dlopen_host, start_bare, floor_calls and gmem_bench;
EMPTY_LIBRARY is libgmem_empty.so; OWN_BLOCK_DIR the build of the plain C
library in which each process makes an object of its own; each PLAIN_C_DIR
a build of the plain C library (each is held to the same rows).

Run it in a /dev/shm of its own (scripts/private-shm.sh).
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

# strace's names for the calls the table names.
CALL_NAMES = {"openat": "shm_open", "unlink": "shm_unlink", "newfstatat": "fstat", "fstat": "fstat",
              "fallocate": "posix_fallocate"}
TABLE_TITLE = "## What each baseline calls"


def table_rows(readme):
    """{baseline: (each cycle, around the cycles)}, each a Counter of calls."""
    rows, in_table = {}, False
    with open(readme, encoding="utf-8") as text:
        for line in text:
            if line.startswith("## "):
                in_table = line.strip() == TABLE_TITLE
                continue
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if not in_table or len(cells) != 4 or not cells[0].startswith("`"):
                continue
            rows[cells[0].strip("`")] = (calls(cells[2]), calls(cells[3]))
    return rows


def calls(cell):
    """`shm_open`, `shm_open` failing with EEXIST, ... as a Counter."""
    return collections.Counter(
        name + (" " + error if error else "")
        for name, error in re.findall(r"`(\w+)`(?: failing with (E[A-Z]+))?", cell))


def traced_calls(command, object_pattern, environment=None):
    """The calls `command` makes on the objects whose path matches."""
    with tempfile.NamedTemporaryFile(prefix="gmem-strace-") as out:
        subprocess.run(["strace", "-f", "-qq", "-y", "-o", out.name, *command], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        lines = out.read().decode(errors="replace").splitlines()
    found, views = collections.Counter(), set()
    call_line = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\w+)(?:<[^>]*>)?(?:\s+(E[A-Z]+))?")
    for line in lines:
        match = call_line.match(line)
        if match is None:
            continue
        name, arguments, result, error = match.groups()
        if name == "munmap":
            address = arguments.split(",")[0]
            if address not in views:
                continue
            views.discard(address)
        elif not re.search(object_pattern, arguments):
            continue
        elif name == "mmap" and error is None:
            views.add(result)
        call = arguments.split(", ")[1] if name == "fcntl" else CALL_NAMES.get(name, name)
        found[call + (" " + error if error else "")] += 1
    return found


def split(found, cycle, around):
    """True when `found` is some k >= 1 times `cycle` and some r >= 0 times
    `around`."""
    if not cycle:
        return not +found
    for k in range(1, 1 + max(found.values(), default=0)):
        if any(found[call] < count * k for call, count in cycle.items()):
            return False
        rest = found - collections.Counter({call: count * k for call, count in cycle.items()})
        if not rest:
            return True
        r = min(rest[call] // count for call, count in around.items()) if around else 0
        if r > 0 and rest == collections.Counter({call: count * r for call, count in around.items()}):
            return True
    return False


def main():
    readme, bin_dir, empty_library, own_block_dir, *plain_c_dirs = sys.argv[1:]
    rows = table_rows(readme)
    host = os.path.join(bin_dir, "dlopen_host")
    plain = r"/dev/shm/Gmem-plain-%d\b" % os.geteuid()
    bench = r"/dev/shm/gmem-bench-\d+"
    gmem_bench = [os.path.join(bin_dir, "gmem_bench"), "--benchmark_min_time=0.01", "--benchmark_repetitions=1"]

    def with_library(directory):
        return dict(os.environ, LD_LIBRARY_PATH=directory)

    def cycles_on(pattern):
        return lambda directory: traced_calls([host, "cycles", "3"], pattern, with_library(directory))

    def plain_joining(directory):
        holder = subprocess.Popen([host, "hold"], env=with_library(directory), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            if holder.stdout.readline().strip() != "held":
                raise RuntimeError("the plain C holder did not hold")
            return cycles_on(plain)(directory)
        finally:
            holder.stdin.close()
            holder.wait()

    def empty(_):
        with tempfile.TemporaryDirectory(prefix="gmem-empty-") as directory:
            shutil.copy(empty_library, os.path.join(directory, "libgmem.so.1"))
            return traced_calls([host, "cycles", "3"], r"/dev/shm/", with_library(directory))

    def in_bench(name):
        return lambda _: traced_calls([*gmem_bench, "--benchmark_filter=^%s$" % name], bench)

    runs = {
        "plain_c alone": (cycles_on(plain), plain_c_dirs),
        "plain_c joining": (plain_joining, plain_c_dirs),
        "plain_c own object": (cycles_on(r"/dev/shm/Gmem-plain-%d-\d+\b" % os.geteuid()), [own_block_dir]),
        "start_bare": (lambda _: traced_calls([os.path.join(bin_dir, "start_bare"), "/gmem-bench-1"], bench),
                       [None]),
        "empty library": (empty, [None]),
    }
    floor = r"/dev/shm/gmem-floor-\d+"
    for mode in ("bare-alone", "bare-joining", "protocol-alone", "protocol-joining"):
        runs["floor_calls " + mode] = (
            lambda _, mode=mode: traced_calls([os.path.join(bin_dir, "floor_calls"), mode, "3"], floor), [None])
    for name in ("attach_release/sole/bare", "attach_release/join/bare", "attach_release/sole/boost",
                 "attach_release/join/boost"):
        runs[name] = (in_bench(name), [None])

    failures = [f"the table has no row for {name}" for name in runs if name not in rows]
    failures += [f"the check cannot run {name}" for name in rows if name not in runs]
    for name, (run, candidates) in runs.items():
        if name not in rows:
            continue
        cycle, around = rows[name]
        for candidate in candidates:
            found = run(candidate)
            label = name + (f" ({candidate})" if candidate else "")
            verdict = "as the table says" if split(found, cycle, around) else "NOT as the table says"
            print(f"{label}: {dict(sorted(found.items()))}: {verdict}")
            if "NOT" in verdict:
                failures.append(label)
    for failure in failures:
        print("failed:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
