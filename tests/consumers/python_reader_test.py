"""Runs the usage guide's Python recipe (docs/usage.md) that reads the block without the library
beside a live holder, then checks that the block survived it: the name is
still there and a process that loads the library next joins the same bytes
rather than a fresh block of zeros.

    python3 python_reader_test.py BLOCK_HOLDER RECIPE EXPECTED_OUTPUT
"""
import os
import subprocess
import sys

holder_program, recipe, expected_file = sys.argv[1:4]
TEXT = "Hello from a holder"


class Holder:
    def __init__(self):
        self.process = subprocess.Popen([holder_program, "hold"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        answer = self.request("load")
        if not answer.startswith("loaded "):
            sys.exit(f"test_helper hold: {answer}")

    def request(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip("\n")

    def leave(self):
        self.request("unload")
        self.process.stdin.write("exit\n")
        self.process.stdin.close()
        self.process.wait()


first = Holder()
second = None
try:
    first.request(f"write 0 {TEXT}")
    run = subprocess.run([sys.executable, recipe], capture_output=True, text=True)
    with open(expected_file) as file:
        expected = file.read()
    if run.returncode != 0 or run.stdout != expected:
        sys.exit(f"{recipe}: status {run.returncode}, printed\n{run.stdout}expected\n{expected}"
                 f"standard error:\n{run.stderr}")
    print(f"{recipe} printed\n{run.stdout}", end="")
    path = f"/dev/shm/Gmem-{os.geteuid()}"
    if not os.path.exists(path):
        sys.exit(f"{path} is gone after {recipe} ran beside a holder")
    second = Holder()
    seen = second.request(f"read 0 {len(TEXT)}")
    if seen != TEXT:
        sys.exit(f"a process loading after {recipe} got a block of its own: {seen!r}, not {TEXT!r}")
finally:
    first.leave()
    if second:
        second.leave()
