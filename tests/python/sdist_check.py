"""Run by sdist_test.cmake in the environment the source distribution was
installed into: the module loads the library that install built (the
copy inside the package: nothing else is installed where it looks), and
shares the block with the C holder, each reading what the other wrote."""
import os
import subprocess
import sys

import gmem

holder = subprocess.Popen(
    [os.environ["GMEM_TEST_HOLDER"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
    env=dict(os.environ, LD_LIBRARY_PATH=os.environ["GMEM_TEST_HOLDER_LIBRARY_DIR"]))
try:
    assert holder.stdout.readline() == "ready\n", "the holder did not hold the block"
    holder.stdin.write("write 0 " + b"from C".hex() + "\n")
    holder.stdin.flush()
    assert holder.stdout.readline() == "ok\n"

    view = gmem.block()
    package = os.path.dirname(os.path.abspath(gmem.__file__))
    loaded = os.path.abspath(gmem.library_path())
    assert loaded == os.path.join(package, "libgmem.so.1"), f"loaded {loaded}, not the built copy"
    assert bytes(view[0:6]) == b"from C", bytes(view[0:6])
    view[100:111] = b"from Python"
    holder.stdin.write("read 100 11\n")
    holder.stdin.flush()
    assert bytes.fromhex(holder.stdout.readline().strip()) == b"from Python"
    print(f"{loaded} shares the block with the C holder")
finally:
    holder.stdin.close()
    holder.wait()
sys.exit(0)
