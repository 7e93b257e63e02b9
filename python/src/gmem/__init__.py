"""The 1000-byte block that gmem shares between the processes of one login.

    import gmem
    view = gmem.block()          # a writable memoryview, len(view) == 1000
    view[0:5] = b"Hello"

The first call loads the gmem library (``libgmem.so.1`` on Linux,
``gmem.dll`` on Windows); from then on this process holds the block, like
any program that has the library loaded, until it ends. Every view also
keeps a reference to the loaded library, so no view outlives the mapping it
shows. The library offers no locking: the programs that share the block
agree on its layout and on how they take turns.

Where the library is looked for, in this order:

1. ``GMEM_LIBRARY``, when set, names the library file; nothing else is tried.
2. An installed library: the prefix this module is installed in, and
   ``sys.prefix`` (``lib/<multiarch>``, ``lib64`` and ``lib`` on Linux,
   ``bin`` on Windows, where ``cmake --install --prefix`` puts it); then the
   system loader's own search: ``LD_LIBRARY_PATH``, ``ld.so.cache`` and the
   system directories on Linux; ``PATH``, then the default DLL search, on
   Windows.
3. The copy inside this package, which its wheel brings.

An installed library comes before the bundled copy because it is the one
the machine's other programs load, and the one its package updates. Every
copy that speaks the same protocol shares the one block, so which copy a
process loads changes nothing of what it sees.
"""

import ctypes
import ctypes.util
import os
import sys
import sysconfig
import tempfile
import threading
from typing import Any, List, Mapping, Optional, Tuple

__version__ = "1.0.0"

__all__ = [
    "BLOCK_SIZE",
    "LIBRARY_VARIABLE",
    "BlockRefusedError",
    "Error",
    "LibraryNotFoundError",
    "block",
    "library_path",
]

#: Size of the block in bytes (GMEM_BLOCK_SIZE).
BLOCK_SIZE = 1000

#: The environment variable that names the library file.
LIBRARY_VARIABLE = "GMEM_LIBRARY"

_FILE_NAME = "gmem.dll" if sys.platform == "win32" else "libgmem.so.1"
# The copy that the wheel brings, beside this file.
_BUNDLED = os.path.join(os.path.dirname(os.path.abspath(__file__)), _FILE_NAME)
# What the error says to a user who has none.
_HOW_TO_GET_IT = (
    "Install the library (on Debian: apt install libgmem1; on Windows: gmem.dll "
    "from gmem's zip, on PATH), or install this module from a wheel that carries it "
    "(gmem_shared_block-<version>-py3-none-<platform>.whl), or name the file in "
    "GMEM_LIBRARY.")
# What Windows says when a DLL's entry point fails the load, as gmem.dll's
# does when it refuses the block.
_ERROR_DLL_INIT_FAILED = 1114


class Error(OSError):
    """Base of the errors of this module."""


class LibraryNotFoundError(Error):
    """No gmem library could be found or loaded; the message says where
    the module looked and why each place failed."""


class BlockRefusedError(Error):
    """The library loaded but could not set the block up (another kind of
    object holds its name, for instance). The message is the library's
    report; on Windows the library showed it in a message box."""

    def __init__(self, report: str) -> None:
        super().__init__(report)
        #: The library's report, as it would have printed it.
        self.report = report


class _Library:
    """The loaded library and this process's address of the block."""

    def __init__(self, dll: ctypes.CDLL, path: str, address: int) -> None:
        self.dll = dll
        self.path = path
        self.address = address


# The block's bytes; each instance keeps the library that maps them in its
# attribute "library" (a subclass, for an instance dictionary).
_Bytes: Any = type("_Bytes", (ctypes.c_ubyte * BLOCK_SIZE,), {})


_lock = threading.Lock()
_loaded: Optional[_Library] = None


def block() -> memoryview:
    """This process's view of the block: a writable memoryview of 1000
    unsigned bytes (format ``"B"``).

    Loads the library on the first call and keeps it loaded. Raises
    LibraryNotFoundError when no library loads, BlockRefusedError when it
    loads but refuses the block (a later call tries again)."""
    library = _library()
    data = _Bytes.from_address(library.address)
    data.library = library
    return memoryview(data).cast("B")


def library_path() -> Optional[str]:
    """The file the library was loaded from, or None before the first
    block()."""
    library = _loaded
    return library.path if library is not None else None


def _library() -> _Library:
    global _loaded
    with _lock:
        if _loaded is None:
            _loaded = _load()
        return _loaded


def _load() -> _Library:
    failures: List[str] = []
    for candidate, how in _candidates(os.environ, _prefixes()):
        try:
            dll, report = _open(candidate)
        except OSError as error:
            if getattr(error, "winerror", None) == _ERROR_DLL_INIT_FAILED:
                raise BlockRefusedError(
                    f"{candidate} refused the block: its entry point failed the load "
                    "after showing the report in a message box") from error
            failures.append(f"{candidate} ({how}): {error}")
            continue
        try:
            get_block = dll.GetBlock
        except AttributeError:  # another project's library of the same name
            failures.append(f"{candidate} ({how}): loaded, but has no GetBlock")
            continue
        get_block.argtypes = []
        get_block.restype = ctypes.c_void_p  # an address: the default, int, would cut it
        address = get_block()
        if address is None:
            _close(dll)  # nothing is held: a later call loads it afresh
            raise BlockRefusedError(report.strip() or f"{candidate} could not set the block up")
        if report:
            os.write(2, report.encode())  # not the library's: pass it on
        function = ctypes.cast(get_block, ctypes.c_void_p).value
        return _Library(dll, _module_path(dll, function, candidate), address)
    raise LibraryNotFoundError(
        f"the gmem library ({_FILE_NAME}) could not be loaded; tried:\n  " + "\n  ".join(failures)
        + "\n" + _HOW_TO_GET_IT)


def _candidates(environ: Mapping[str, str], prefixes: List[str]) -> List[Tuple[str, str]]:
    """(what to load, why) in the order tried. GMEM_LIBRARY alone when set;
    else the files present in the prefixes, then the bare name for the
    system loader's search, then the bundled copy if there is one."""
    named = environ.get(LIBRARY_VARIABLE)
    if named:
        return [(named, LIBRARY_VARIABLE)]
    candidates: List[Tuple[str, str]] = []
    for prefix in prefixes:
        for directory in _library_directories():
            path = os.path.join(prefix, directory, _FILE_NAME)
            if os.path.isfile(path) and (path, "prefix") not in candidates:
                candidates.append((path, "prefix"))
    if sys.platform == "win32":
        # Python's DLL search leaves PATH out; find_library looks there.
        found = ctypes.util.find_library("gmem")
        if found:
            candidates.append((found, "PATH"))
    candidates.append((_FILE_NAME, "the system loader's search"))
    if os.path.isfile(_BUNDLED):
        candidates.append((_BUNDLED, "bundled"))
    return candidates


def _library_directories() -> List[str]:
    if sys.platform == "win32":
        return ["bin"]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    directories = [os.path.join("lib", multiarch)] if multiarch else []
    return directories + ["lib64", "lib"]


def _prefixes() -> List[str]:
    """The prefix this module is installed in (the directory above the lib
    or Lib that holds its site-packages), then sys.prefix."""
    prefixes: List[str] = []
    directory = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    while True:
        parent = os.path.dirname(directory)
        if parent == directory:
            break
        if os.path.basename(directory).lower() in ("lib", "lib64"):
            prefixes.append(parent)
            break
        directory = parent
    if sys.prefix not in prefixes:
        prefixes.append(sys.prefix)
    return prefixes


def _open(candidate: str) -> Tuple[ctypes.CDLL, str]:
    """Loads the library and returns it with what it wrote on standard
    error while loading: on Linux a refusal is reported there, and the
    report belongs in the exception. (Anything another thread writes in
    that moment is passed on, or lands in the exception with it.)"""
    if sys.platform == "win32":
        return ctypes.CDLL(candidate), ""
    try:
        sys.stderr.flush()
    except (AttributeError, OSError, ValueError):
        pass
    try:
        saved = os.dup(2)
    except OSError:  # no standard error to catch the report from
        return ctypes.CDLL(candidate), ""
    with tempfile.TemporaryFile() as capture:
        os.dup2(capture.fileno(), 2)
        try:
            dll = ctypes.CDLL(candidate)
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        capture.seek(0)
        return dll, capture.read().decode("utf-8", errors="replace")


def _close(dll: ctypes.CDLL) -> None:
    import _ctypes

    unload = getattr(_ctypes, "FreeLibrary" if sys.platform == "win32" else "dlclose")
    unload(dll._handle)


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def _module_path(dll: ctypes.CDLL, function: Optional[int], fallback: str) -> str:
    """The file the loader took (GetBlock's, found from its address on
    Linux), which a bare name does not tell."""
    try:
        if sys.platform == "win32":
            buffer = ctypes.create_unicode_buffer(32768)
            get_name = ctypes.WinDLL("kernel32").GetModuleFileNameW
            get_name.argtypes = [ctypes.c_void_p, ctypes.c_wchar_p, ctypes.c_uint32]
            get_name.restype = ctypes.c_uint32
            return buffer.value if get_name(dll._handle, buffer, len(buffer)) else fallback
        info = _DlInfo()
        dladdr = ctypes.CDLL(None).dladdr
        dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
        if dladdr(function, ctypes.byref(info)) and info.dli_fname:
            return os.fsdecode(info.dli_fname)
    except (AttributeError, OSError):
        pass
    return fallback
