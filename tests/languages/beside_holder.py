"""Runs a program of the usage guide's other languages (docs/usage.md) beside
the C holder (tests/python/holder.c), both ways round:

1. on a new block the program must write its greeting and print it, and
   the holder must then read the greeting there, ended by a zero byte;
2. once the holder has written "Hello from C", the program must print that
   and leave the bytes as they are.

    python3 beside_holder.py [--emulator EMULATOR] HOLDER EXPECTED_OUTPUT -- COMMAND [ARGUMENT...]

EXPECTED_OUTPUT is what the program prints on a new block, one line:
    the block holds "GREETING"
EMULATOR (cmake/wine-run for Windows programs) runs both the holder and
the program; their line ends may then be CR LF.
"""
import re
import subprocess
import sys

arguments = sys.argv[1:]
emulator = []
if arguments[:1] == ["--emulator"]:
    emulator, arguments = arguments[1:2], arguments[2:]
if len(arguments) < 4 or arguments[2] != "--":
    sys.exit(__doc__)
holder_program, expected_file, _, *command = arguments
command = emulator + command
with open(expected_file) as file:
    expected = file.read()
greeting = re.fullmatch(r'the block holds "(.+)"\n', expected)
if not greeting:
    sys.exit(f"{expected_file}: not one line 'the block holds \"...\"':\n{expected}")
greeting = greeting.group(1).encode()
FROM_C = b"Hello from C"


class Holder:
    def __init__(self):
        self.process = subprocess.Popen(emulator + [holder_program], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().rstrip("\r\n") != "ready":
            sys.exit("the holder did not start")

    def request(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip("\r\n")

    def read(self, length):
        return bytes.fromhex(self.request(f"read 0 {length}"))

    def write(self, data):
        if self.request(f"write 0 {data.hex()}") != "ok":
            sys.exit("the holder could not write")

    def leave(self):
        self.process.stdin.close()
        if self.process.wait() != 0:
            sys.exit(f"the holder ended with status {self.process.returncode}")


def run_program(expected_output, case):
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    run.stdout = run.stdout.replace("\r\n", "\n")
    if run.returncode != 0 or run.stdout != expected_output:
        sys.exit(f"{case}: {' '.join(command)}: status {run.returncode}, printed\n{run.stdout}"
                 f"expected\n{expected_output}standard error:\n{run.stderr}")
    print(f"{case}: printed {run.stdout}", end="")


holder = Holder()
if holder.read(1000) != bytes(1000):
    sys.exit("the holder's block is not new: zeros expected")
run_program(expected, "on a new block")
seen = holder.read(len(greeting) + 1)
if seen != greeting + b"\0":
    sys.exit(f"the holder reads {seen!r} where the program wrote {greeting!r}")
print(f"the holder reads {greeting.decode()!r}")

holder.write(FROM_C + b"\0")
run_program(f'the block holds "{FROM_C.decode()}"\n', "after the holder wrote")
seen = holder.read(len(FROM_C) + 1)
if seen != FROM_C + b"\0":
    sys.exit(f"the program changed the holder's {FROM_C!r} into {seen!r}")
holder.leave()
