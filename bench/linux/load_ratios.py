#!/usr/bin/env python3
"""load_ratios.py [--floor FLOOR_CALLS] HOST NAME=DIR...

What a load of each candidate libgmem.so.1 (each in its own DIR, loaded by
the C host dlopen_host through LD_LIBRARY_PATH) costs, all candidates in
one run, in turns, the first named being the baseline of the ratios:

  cycle alone    median of dlopen/GetBlock/dlclose cycles with no holder
  cycle joining  the same beside a holder (dlopen_host hold) of the same
                 candidate
  first load     a fresh process's first dlopen, one sample per process
  instructions   callgrind's count per cycle alone (repeatable, unlike
                 the clock): (count of 1 + N cycles - count of 1) / N

With candidates named plain_c, plain_c_gmem_options and gmem (as
scripts/bench.sh names them), the targets follow the table. With --floor
(the program floor_calls), the block's calls are also timed with no loader
around them, in the same turns: the bare calls and the fewest a holder
count over OFD locks makes, alone and joining; and each target is shown
beside its floor: the ratio to the baseline of the plain C library at
libgmem's link options (or, without that candidate, the baseline itself)
making the protocol's calls in place of the bare ones, its figure plus
the protocol's median less the bare calls'.

Run it in a /dev/shm of its own (scripts/private-shm.sh).
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

# (label, candidate, baseline, figure, at most)
TARGETS = [
    ("whole cycle alone, gmem / plain C", "gmem", "plain_c", "alone", 0.9),
    ("whole cycle joining, gmem / plain C", "gmem", "plain_c", "joining", 0.9),
    ("whole cycle alone, gmem / plain C with gmem's link options", "gmem", "plain_c_gmem_options", "alone", 1.12),
    ("whole cycle joining, gmem / plain C with gmem's link options", "gmem", "plain_c_gmem_options", "joining",
     1.15),
    ("first load in a fresh process, gmem / plain C", "gmem", "plain_c", "first", 1.0),
]
ROUNDS = int(os.environ.get("GMEM_LOAD_ROUNDS", "21"))
CYCLES = 40
FIRST_PER_ROUND = 5
CALLGRIND_CYCLES = 100
FLOOR_CYCLES = 40
FLOOR_MODES = ("bare-alone", "bare-joining", "protocol-alone", "protocol-joining")


def environment(directory):
    return dict(os.environ, LD_LIBRARY_PATH=directory)


def host_seconds(host, directory, *args):
    out = subprocess.run([host, *args], env=environment(directory), check=True,
                         capture_output=True, text=True).stdout
    return [float(line) for line in out.split()]


def cycles(host, directory, joining):
    if not joining:
        return host_seconds(host, directory, "cycles", str(CYCLES))
    holder = subprocess.Popen([host, "hold"], env=environment(directory),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        if holder.stdout.readline().strip() != "held":
            raise RuntimeError("the holder did not hold")
        return host_seconds(host, directory, "cycles", str(CYCLES))
    finally:
        holder.stdin.close()
        holder.wait()


def instructions(host, directory, count):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                             host, "cycles", str(count)],
                            env=environment(directory), check=True, capture_output=True, text=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def main():
    arguments = sys.argv[1:]
    floor = None
    if arguments[:1] == ["--floor"]:
        floor, arguments = arguments[1], arguments[2:]
    host, named = arguments[0], [arg.split("=", 1) for arg in arguments[1:]]
    # Each candidate copied to a directory of the same depth and name length
    # on one file system: where a library is found changes what a load
    # costs (the path's lookup), which would otherwise fall on one side.
    with tempfile.TemporaryDirectory(prefix="gmem-load-") as root:
        candidates = []
        for index, (name, directory) in enumerate(named):
            copy = os.path.join(root, f"{index:02d}")
            os.mkdir(copy)
            shutil.copy(os.path.join(directory, "libgmem.so.1"), copy)
            candidates.append((name, copy))
        measure(host, candidates, floor)


def floor_seconds(floor, mode):
    out = subprocess.run([floor, mode, str(FLOOR_CYCLES)], check=True, capture_output=True, text=True).stdout
    return [float(line) for line in out.split()]


def measure(host, candidates, floor):
    figures = {name: {"alone": [], "joining": [], "first": []} for name, _ in candidates}
    floors = {mode: [] for mode in FLOOR_MODES}
    for round_number in range(-1, ROUNDS):
        if floor is not None:
            for mode in FLOOR_MODES:
                seconds = floor_seconds(floor, mode)
                if round_number >= 0:
                    floors[mode] += seconds
        turn = candidates[round_number % len(candidates):] + candidates[:round_number % len(candidates)]
        for name, directory in turn:
            alone = cycles(host, directory, False)
            joining = cycles(host, directory, True)
            first = [host_seconds(host, directory, "first")[0] for _ in range(FIRST_PER_ROUND)]
            if round_number >= 0:  # the first round warms up
                figures[name]["alone"] += alone
                figures[name]["joining"] += joining
                figures[name]["first"] += first
    counts = {}
    for name, directory in candidates:
        counts[name] = (instructions(host, directory, 1 + CALLGRIND_CYCLES)
                        - instructions(host, directory, 1)) // CALLGRIND_CYCLES
    base = candidates[0][0]
    print(f"{ROUNDS} rounds in turns; medians in microseconds; ratio to {base}")
    print(f"{'candidate':24} {'alone':>14} {'joining':>14} {'first load':>14} {'Ir/cycle':>14}")
    for name, _ in candidates:
        cells = []
        for kind in ("alone", "joining", "first"):
            median = statistics.median(figures[name][kind])
            ratio = median / statistics.median(figures[base][kind])
            cells.append(f"{median * 1e6:7.1f} {ratio:5.2f}x")
        cells.append(f"{counts[name]:7d} {counts[name] / counts[base]:5.2f}x")
        print(f"{name:24} " + " ".join(f"{cell:>14}" for cell in cells))
    if floor is not None:
        print("the block's calls alone, no loader (floor_calls), medians in microseconds:")
        print("  " + "  ".join(f"{mode} {statistics.median(floors[mode]) * 1e6:.1f}" for mode in FLOOR_MODES))
    for label, name, baseline, kind, limit in TARGETS:
        if name not in figures or baseline not in figures:
            continue
        base = statistics.median(figures[baseline][kind])
        ratio = statistics.median(figures[name][kind]) / base
        verdict = "met" if ratio <= limit else "MISSED"
        floor_note = ""
        if floor is not None and kind in ("alone", "joining"):
            extra = statistics.median(floors["protocol-" + kind]) - statistics.median(floors["bare-" + kind])
            laid_out_as_gmem = figures.get("plain_c_gmem_options", figures[baseline])[kind]
            floor_note = f"  (floor {(statistics.median(laid_out_as_gmem) + extra) / base:4.2f}x)"
        print(f"  {label:62} {ratio:5.2f}x  target <= {limit}: {verdict}{floor_note}")


if __name__ == "__main__":
    main()
