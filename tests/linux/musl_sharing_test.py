"""The block shared by a program on musl and one on glibc, each over its
own build of the library (cmake/linux-musl.cmake), in both orders and
after a kill; and the musllinux wheel that carries the musl build.

    musl_sharing_test.py GLIBC_HOLDER MUSL_HOLDER MUSL_WHEEL_DIR

The holders are tests/python/holder.c, built for each C library: "ready"
once the block is there, then "write OFF HEX" and "read OFF LEN" on
standard input. Run in a /dev/shm of its own (scripts/private-shm.sh).
"""
import email
import glob
import os
import subprocess
import sys
import unittest
import zipfile

GLIBC, MUSL, WHEEL_DIR = sys.argv[1:4]
OBJECT = f"/dev/shm/Gmem-{os.geteuid()}"


class Holder:
    def __init__(self, program):
        self.program = os.path.basename(program)
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if line != "ready\n":
            self.process.kill()
            raise AssertionError(f"{self.program} did not hold the block: {line!r} "
                                 f"{self.process.stderr.read()!r}")

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def write(self, offset, data):
        assert self.ask(f"write {offset} {data.hex()}") == "ok"

    def read(self, offset, length):
        return bytes.fromhex(self.ask(f"read {offset} {length}"))

    def leave(self):
        self.process.stdin.close()
        assert self.process.wait(10) == 0, f"{self.program} ended with {self.process.returncode}"
        self.process.stdout.close()
        self.process.stderr.close()

    def kill(self):
        self.process.kill()
        self.process.wait(10)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


ORDERS = [("glibc first", GLIBC, MUSL), ("musl first", MUSL, GLIBC)]


class Sharing(unittest.TestCase):
    def setUp(self):
        self.assertFalse(os.path.exists(OBJECT), "the name is not free to begin with")

    def test_each_sees_what_the_other_writes_and_the_last_removes_the_name(self):
        for label, first, second in ORDERS:
            with self.subTest(label):
                a = Holder(first)
                a.write(0, b"from " + a.program.encode())
                b = Holder(second)
                self.assertEqual(b.read(0, 5 + len(a.program)), b"from " + a.program.encode())
                b.write(100, b"answer")
                self.assertEqual(a.read(100, 6), b"answer")
                a.leave()  # the one that made it leaves first; the block stays
                self.assertEqual(b.read(100, 6), b"answer")
                b.leave()
                self.assertFalse(os.path.exists(OBJECT), "the last holder left the name behind")

    def test_a_killed_holder_leaves_a_block_the_other_library_resets_or_keeps(self):
        for label, first, second in ORDERS:
            with self.subTest(label + ", killed alone"):
                a = Holder(first)
                a.write(0, b"stale")
                a.kill()
                b = Holder(second)
                self.assertEqual(b.read(0, 5), bytes(5), "a dead holder's bytes were handed on")
                b.leave()
                self.assertFalse(os.path.exists(OBJECT))
            with self.subTest(label + ", killed beside a holder"):
                a = Holder(first)
                b = Holder(second)
                a.write(0, b"kept")
                a.kill()
                c = Holder(first)
                self.assertEqual(c.read(0, 4), b"kept", "the block was reset under a live holder")
                b.leave()
                c.leave()
                self.assertFalse(os.path.exists(OBJECT))


class Wheel(unittest.TestCase):
    def test_the_musllinux_wheel_holds_the_musl_build(self):
        wheels = glob.glob(os.path.join(WHEEL_DIR, "*.whl"))
        self.assertEqual(len(wheels), 1, wheels)
        self.assertTrue(os.path.basename(wheels[0]).endswith("-py3-none-musllinux_1_2_x86_64.whl"),
                        wheels[0])
        with zipfile.ZipFile(wheels[0]) as wheel:
            info = [name for name in wheel.namelist() if name.endswith(".dist-info/WHEEL")]
            fields = email.message_from_string(wheel.read(info[0]).decode())
            self.assertEqual(fields.get_all("Tag"), ["py3-none-musllinux_1_2_x86_64"])
            self.assertEqual(fields["Root-Is-Purelib"], "false")
            library = wheel.read("gmem/libgmem.so.1")
        path = os.path.join(os.path.dirname(MUSL), "wheel-libgmem.so.1")
        with open(path, "wb") as file:
            file.write(library)
        dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                                 check=True).stdout
        needed = [line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]
        self.assertEqual(needed, ["libc.so"], "the wheel's library needs more than musl's libc")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
