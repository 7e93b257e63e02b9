"""The gmem module as installed from its wheel into a virtual environment,
run with that environment's python against the installed library.

Every case runs the module in child Python processes, with an environment
made for the case (no LD_LIBRARY_PATH or GMEM_LIBRARY unless the case sets
them), beside a C holder built against the installed tree where the case
needs another holder. module_test.cmake passes, in the environment:
  GMEM_TEST_LIBRARY   the installed libgmem.so.1
  GMEM_TEST_HOLDER    the holder program (holder.c)
  GMEM_TEST_OTHER     a libgmem.so.1 of another project: no GetBlock
  GMEM_TEST_WORK      a directory of the test's own
  GMEM_TEST_MYPY      mypy, to check the module's types as a user sees them
"""

import email
import glob
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import textwrap
import unittest

LIBRARY = os.environ["GMEM_TEST_LIBRARY"]
LIBRARY_DIR = os.path.dirname(LIBRARY)
HOLDER = os.environ["GMEM_TEST_HOLDER"]
WORK = os.environ["GMEM_TEST_WORK"]
MYPY = os.environ["GMEM_TEST_MYPY"]
OBJECT = f"/dev/shm/Gmem-{os.geteuid()}"
# The module as installed, and the library its wheel brought beside it.
PACKAGE_DIR = os.path.dirname(importlib.util.find_spec("gmem").origin)
BUNDLED = os.path.join(PACKAGE_DIR, "libgmem.so.1")
HOW_TO_GET_IT = (
    "Install the library (on Debian: apt install libgmem1; on Windows: gmem.dll "
    "from gmem's zip, on PATH), or install this module from a wheel that carries it "
    "(gmem_shared_block-<version>-py3-none-<platform>.whl), or name the file in "
    "GMEM_LIBRARY.")


def system_library():
    """What the system loader's own search finds of libgmem.so.1 (None
    when nothing): a process of this machine without LD_LIBRARY_PATH."""
    process = subprocess.run(
        [sys.executable, "-c", "import ctypes; ctypes.CDLL('libgmem.so.1'); print('found')"],
        env=child_environment(), capture_output=True, text=True, timeout=60)
    return "found" if process.stdout == "found\n" else None


def child_environment(**variables):
    """The test's environment without the variables that steer the search
    for the library, plus the given ones."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LD_LIBRARY_PATH", "GMEM_LIBRARY", "PYTHONPATH")}
    environment.update(variables)
    return environment


def run_python(code, **variables):
    """Runs code in a new process of this environment's python, with the
    installed library named by GMEM_LIBRARY unless variables say otherwise;
    returns the completed process."""
    variables.setdefault("GMEM_LIBRARY", LIBRARY)
    variables = {k: v for k, v in variables.items() if v is not None}
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          env=child_environment(**variables),
                          capture_output=True, text=True, timeout=60)


class Holder:
    """The C holder, running while the with-block runs."""

    def __enter__(self):
        self.process = subprocess.Popen([HOLDER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env=child_environment(LD_LIBRARY_PATH=LIBRARY_DIR))
        if self.process.stdout.readline() != "ready\n":
            raise RuntimeError("the holder did not start")
        return self

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip("\n")

    def write(self, offset, data):
        if self.ask(f"write {offset} {data.hex()}") != "ok":
            raise RuntimeError("the holder could not write")

    def read(self, offset, length):
        return bytes.fromhex(self.ask(f"read {offset} {length}"))

    def __exit__(self, *exception):
        self.process.stdin.close()
        self.process.wait(timeout=60)
        self.process.stdout.close()


class TestCase(unittest.TestCase):
    def setUp(self):
        self.assertFalse(os.path.exists(OBJECT), f"{OBJECT} is left from before")

    def tearDown(self):
        if os.path.lexists(OBJECT):
            os.remove(OBJECT)
            self.fail(f"{OBJECT} was left behind")

    def check(self, process, expected_output):
        self.assertEqual((process.returncode, process.stdout, process.stderr),
                         (0, expected_output, ""))


class Sharing(TestCase):
    def test_python_reads_what_the_c_holder_wrote(self):
        with Holder() as holder:
            holder.write(10, b"from C")
            self.check(run_python("""
                import gmem
                print(bytes(gmem.block()[10:16]).decode())
            """), "from C\n")

    def test_the_block_outlives_a_python_writer_while_the_c_holder_lives(self):
        write = """
            import gmem
            gmem.block()[100:111] = b"from Python"
        """
        read = """
            import gmem
            print(bytes(gmem.block()[100:111]).decode())
        """
        with Holder() as holder:
            self.check(run_python(write), "")
            self.assertTrue(os.path.exists(OBJECT), "the object went with the Python process")
            self.assertEqual(holder.read(100, 11), b"from Python")
            self.check(run_python(read), "from Python\n")

    def test_a_python_process_leaving_last_takes_the_block_with_it(self):
        self.check(run_python("""
            import gmem
            gmem.block()[0:5] = b"stale"
        """), "")
        self.assertFalse(os.path.exists(OBJECT), "the last holder left the object behind")
        self.check(run_python("""
            import gmem
            print(bytes(gmem.block()) == bytes(1000))
        """), "True\n")


class BundledCopy(TestCase):
    """The wheel alone: no GMEM_LIBRARY, no LD_LIBRARY_PATH and no library
    installed on the machine. The module loads the copy its wheel brought,
    which shares the block with a C holder of the installed tree's copy."""

    def setUp(self):
        super().setUp()
        if system_library():
            self.skipTest("this machine has a libgmem.so.1 of its own: the bundled copy is not reached")

    def test_the_bundled_copy_shares_the_block_with_a_c_holder(self):
        with Holder() as holder:
            holder.write(0, b"C wrote this")
            self.check(run_python("""
                import gmem
                view = gmem.block()
                print(gmem.library_path())
                print(bytes(view[0:12]).decode())
                view[500:511] = b"from Python"
            """, GMEM_LIBRARY=None), f"{BUNDLED}\nC wrote this\n")
            self.assertEqual(holder.read(500, 11), b"from Python")


class Wheel(unittest.TestCase):
    """The installed wheel's tags and metadata."""

    def dist_info(self, name):
        paths = glob.glob(os.path.join(PACKAGE_DIR, "..", "gmem_shared_block-*.dist-info", name))
        self.assertEqual(len(paths), 1, paths)
        with open(paths[0]) as file:
            return email.message_from_file(file)

    def test_its_platform_tag_is_the_glibc_the_bundled_copy_needs(self):
        # "  0x0020:   Name: GLIBC_2.34  Flags: none  Version: 5" in the
        # library's version needs.
        process = subprocess.run(["readelf", "--version-info", "--wide", BUNDLED],
                                 capture_output=True, text=True, check=True)
        needs = process.stdout.split("Version needs section", 1)[1]
        versions = [tuple(map(int, found))
                    for found in re.findall(r"Name: GLIBC_(\d+)\.(\d+)\b", needs)]
        major, minor = max(versions)
        machine = os.uname().machine
        tags = [f"py3-none-manylinux_{major}_{minor}_{machine}"]
        # The older name pip also knows for the same glibc, as auditwheel adds it.
        legacy = {(2, 17): "manylinux2014", (2, 12): "manylinux2010", (2, 5): "manylinux1"}
        if (major, minor) in legacy:
            tags.append(f"py3-none-{legacy[major, minor]}_{machine}")
        wheel = self.dist_info("WHEEL")
        self.assertEqual(sorted(wheel.get_all("Tag")), sorted(tags))
        # It holds a binary, so it is not pure Python, whatever its tags say.
        self.assertEqual(wheel["Root-Is-Purelib"], "false")

    def test_its_metadata_names_the_licence_and_says_what_it_is(self):
        metadata = self.dist_info("METADATA")
        self.assertIn("License :: OSI Approved :: MIT License", metadata.get_all("Classifier"))
        self.assertEqual(metadata["License"], "MIT")
        self.assertIn("1000-byte memory block shared by the processes", metadata["Summary"])
        self.assertEqual(metadata["Author"], "The gmem authors")
        urls = dict(entry.split(", ", 1) for entry in metadata.get_all("Project-URL"))
        self.assertEqual(sorted(urls), ["Homepage", "Issues", "Source"])
        licence = glob.glob(os.path.join(PACKAGE_DIR, "..", "gmem_shared_block-*.dist-info", "LICENSE"))
        self.assertEqual(len(licence), 1, "the wheel carries no LICENSE")


class View(TestCase):
    def test_a_writable_view_of_the_1000_bytes(self):
        self.check(run_python("""
            import gmem
            first, second = gmem.block(), gmem.block()
            print(len(first), first.nbytes, first.format, first.readonly, first.contiguous)
            first[999] = 0xAB
            second[0:2] = b"hi"
            print(hex(second[999]), bytes(first[0:2]).decode())
            try:
                first[1000]
            except IndexError:
                print("1000 is out of range")
            print(gmem.BLOCK_SIZE, gmem.__version__)
        """), "1000 1000 B False True\n0xab hi\n1000 is out of range\n1000 1.0.0\n")


class Refusal(TestCase):
    def test_a_refused_block_raises_with_the_report_and_a_later_call_retries(self):
        # An object at the block's name that others may read: the library
        # refuses it and leaves it. Once it is gone, the same process gets
        # a block.
        with open(OBJECT, "wb") as planted:
            planted.write(bytes(1000))
        os.chmod(OBJECT, 0o644)
        process = run_python(f"""
            import os
            import gmem
            try:
                gmem.block()
            except gmem.BlockRefusedError as error:
                assert isinstance(error, gmem.Error) and isinstance(error, OSError)
                assert error.report == str(error)
                print(error)
            print(gmem.library_path())
            os.remove({OBJECT!r})
            print(len(gmem.block()), gmem.library_path())
        """)
        # The report went into the exception, not to standard error.
        self.assertEqual((process.returncode, process.stderr), (0, ""))
        self.assertRegex(process.stdout,
                         "^Application Error\n"
                         "Exception Exception in module libgmem.so.1 at [0-9A-F]{8}\\.\n"
                         "Не создан file-mapping Obj\\.\n"
                         f"cause: {re.escape(OBJECT)}: is open to group or others\n"
                         "None\n"
                         f"1000 {re.escape(LIBRARY)}\n$")


class Lookup(TestCase):
    """Where the module finds the library: GMEM_LIBRARY alone when set, else
    the prefix it is installed in (here the virtual environment's, which is
    also sys.prefix), then the system loader's search, then the copy its
    wheel brought."""

    PREFIX_LIB = os.path.join(sys.prefix, "lib", "libgmem.so.1")
    MULTIARCH = sysconfig.get_config_var("MULTIARCH")
    PREFIX_MULTIARCH = os.path.join(sys.prefix, "lib", MULTIARCH or "(none)", "libgmem.so.1")
    MISSING = os.path.join(WORK, "missing", "libgmem.so.1")
    OTHER = os.environ["GMEM_TEST_OTHER"]

    # (case, GMEM_LIBRARY, LD_LIBRARY_PATH, copies in the prefix, what loads)
    CASES = [
        ("the variable first", LIBRARY, None, [PREFIX_LIB], LIBRARY),
        ("the variable alone", MISSING, LIBRARY_DIR, [PREFIX_LIB],
         f"LibraryNotFoundError: the gmem library (libgmem.so.1) could not be loaded; tried:\n"
         f"  {MISSING} (GMEM_LIBRARY): {MISSING}: cannot open shared object file: "
         f"No such file or directory\n{HOW_TO_GET_IT}"),
        ("a library without GetBlock", OTHER, LIBRARY_DIR, [],
         f"LibraryNotFoundError: the gmem library (libgmem.so.1) could not be loaded; tried:\n"
         f"  {OTHER} (GMEM_LIBRARY): loaded, but has no GetBlock\n{HOW_TO_GET_IT}"),
        ("the prefix's lib before the loader's path", None, LIBRARY_DIR, [PREFIX_LIB], PREFIX_LIB),
        ("the prefix's multiarch directory before lib", None, None,
         [PREFIX_LIB, PREFIX_MULTIARCH], PREFIX_MULTIARCH),
        ("the loader's path before the bundled copy", None, LIBRARY_DIR, [], LIBRARY),
        ("the bundled copy last", None, None, [], BUNDLED),
        ("nowhere (no bundled copy)", None, None, [],
         "LibraryNotFoundError: the gmem library (libgmem.so.1) could not be loaded; tried:\n"
         "  libgmem.so.1 (the system loader's search): "
         f"libgmem.so.1: cannot open shared object file: No such file or directory\n{HOW_TO_GET_IT}"),
    ]

    def test_where_the_library_is_found(self):
        code = """
            import os, sys
            import gmem
            try:
                gmem.block()
                print(os.path.realpath(gmem.library_path()))
            except gmem.Error as error:
                print(f"{type(error).__name__}: {error}")
        """
        for case, variable, loader_path, copies, expected in self.CASES:
            if case == "the prefix's multiarch directory before lib" and not self.MULTIARCH:
                continue
            with self.subTest(case):
                if variable is None and loader_path is None and not copies and system_library():
                    self.skipTest("the system loader finds a libgmem.so.1 of this machine")
                without_bundled = case.startswith("nowhere")
                try:
                    for copy in copies:
                        os.makedirs(os.path.dirname(copy), exist_ok=True)
                        shutil.copy(LIBRARY, copy)
                    if without_bundled:
                        os.rename(BUNDLED, BUNDLED + ".away")
                    process = run_python(code, GMEM_LIBRARY=variable, LD_LIBRARY_PATH=loader_path)
                finally:
                    for copy in copies:
                        os.remove(copy)
                    if without_bundled:
                        os.rename(BUNDLED + ".away", BUNDLED)
                self.check(process, os.path.realpath(expected) + "\n"
                           if expected.startswith("/") else expected + "\n")


class Typing(unittest.TestCase):
    """A user's checker sees the module's types (py.typed)."""

    def test_mypy_checks_a_user_of_the_module(self):
        cases = [
            ("uses_gmem.py", """
                import gmem
                view: memoryview = gmem.block()
                path: "str | None" = gmem.library_path()
                size: int = gmem.BLOCK_SIZE
                try:
                    view[0] = size % 256
                except gmem.BlockRefusedError as error:
                    report: str = error.report
             """, 0, "Success: no issues found in 1 source file\n"),
            ("misuses_gmem.py", """
                import gmem
                text: str = gmem.block()
             """, 1, 'misuses_gmem.py:2: error: Incompatible types in assignment '
                     '(expression has type "memoryview", variable has type "str")  [assignment]\n'
                     "Found 1 error in 1 file (checked 1 source file)\n"),
        ]
        for name, code, status, output in cases:
            with self.subTest(name):
                with open(os.path.join(WORK, name), "w") as script:
                    script.write(textwrap.dedent(code).lstrip("\n"))
                process = subprocess.run(
                    [MYPY, "--strict", "--python-executable", sys.executable,
                     "--cache-dir", os.path.join(WORK, "mypy-cache"), name],
                    cwd=WORK, capture_output=True, text=True, timeout=120)
                self.assertEqual((process.returncode, process.stdout), (status, output),
                                 process.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
