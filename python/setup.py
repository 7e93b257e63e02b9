"""The parts of the build that pyproject.toml cannot say.

Every wheel holds the gmem library of one platform, a binary, so none is
pure Python: the wheel says Root-Is-Purelib: false, and its tag is
py3-none-<platform> (the module itself runs on any Python 3).

Built from the source distribution, which carries the library's sources
in native/, the library is built first with CMake (and a C++ compiler),
so that pip installs where no wheel fits. The wheels that gmem's own
build makes (python/build_wheel.cmake) bring the library already built.
"""
import os
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70.1: the wheel package's
    from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
NATIVE = os.path.join(HERE, "native")
LIBRARY = "gmem.dll" if sys.platform == "win32" else "libgmem.so.1"


class BuildPyWithLibrary(build_py):
    def run(self):
        super().run()
        if os.path.exists(os.path.join(HERE, "src", "gmem", LIBRARY)) or not os.path.isdir(NATIVE):
            return  # brought already built
        if sys.platform == "win32":
            raise RuntimeError("gmem's source distribution builds on Linux; on Windows, "
                               "install a win32 or win_amd64 wheel")
        build = os.path.join(HERE, "build", "native")
        subprocess.run(["cmake", "-S", NATIVE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DGMEM_BUILD_TESTS=OFF", "-DGMEM_BUILD_DEMO=OFF", "-DGMEM_BUILD_TOOL=OFF",
                        "-DGMEM_BUILD_PYTHON=OFF", "-DGMEM_INSTALL=OFF"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "gmem"], check=True)
        target = os.path.join(self.build_lib, "gmem", LIBRARY)
        shutil.copyfile(os.path.join(build, "bin", LIBRARY), target)


class BinaryDistribution(Distribution):
    """Holds a binary, as a distribution with extension modules does: the
    wheel's root is platlib, not purelib."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """Tagged py3-none-<platform>: any Python 3, one platform."""

    def get_tag(self):
        return "py3", "none", super().get_tag()[2]


setup(distclass=BinaryDistribution, cmdclass={"build_py": BuildPyWithLibrary, "bdist_wheel": PlatformWheel})
