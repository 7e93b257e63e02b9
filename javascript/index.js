'use strict';
// The 1000-byte block that gmem shares between the processes of one login,
// as a Uint8Array. The library is called through koffi (a C FFI whose
// prebuilt binaries come from the npm registry): no native build here.
//
// Where the library is looked for, in this order:
//   1. GMEM_LIBRARY, when set, names the library file; nothing else is
//      tried.
//   2. The system loader's own search for libgmem.so.1 (LD_LIBRARY_PATH,
//      ld.so.cache, the system directories) or gmem.dll (the
//      application's directory, the system directories, PATH).
// The first block() loads it; from then on this process holds the block
// until it ends, like any program linked with the library.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const koffi = require('koffi');

const BLOCK_SIZE = 1000;
const LIBRARY_VARIABLE = 'GMEM_LIBRARY';
const windows = process.platform === 'win32';
const FILE_NAME = windows ? 'gmem.dll' : 'libgmem.so.1';
const HOW_TO_GET_IT =
  'Install the library (on Debian: apt install libgmem1; on Windows: gmem.dll ' +
  "from gmem's zip, on PATH), or name the file in GMEM_LIBRARY.";

class GmemError extends Error {
  constructor(message) {
    super(message);
    this.name = this.constructor.name;
  }
}

/** No gmem library could be loaded; the message says where the module
 * looked and why each place failed. */
class LibraryNotFoundError extends GmemError {}

/** The library loaded but could not set the block up (another kind of
 * object holds its name, for instance). The message is the library's
 * report; on Windows the library showed it in a message box. */
class BlockRefusedError extends GmemError {
  constructor(report) {
    super(report);
    this.report = report;
  }
}

// The loaded library: { handle, path, address }; kept for the life of
// the process, and by every view too.
let loaded = null;
const libraryOfView = Symbol('gmem library');

/** This process's view of the block: a Uint8Array over the 1000 bytes. */
function block() {
  if (loaded === null) loaded = load();
  const view = new Uint8Array(koffi.view(loaded.address, BLOCK_SIZE));
  Object.defineProperty(view, libraryOfView, { value: loaded });
  return view;
}

/** The library file that was loaded (the bare name when the system's search
 * found it), or null before the first block(). */
function libraryPath() {
  return loaded === null ? null : loaded.path;
}

function candidates() {
  const named = process.env[LIBRARY_VARIABLE];
  if (named) return [[named, LIBRARY_VARIABLE]];
  return [[FILE_NAME, "the system loader's search"]];
}

function load() {
  const failures = [];
  for (const [candidate, how] of candidates()) {
    let handle;
    let report;
    try {
      [handle, report] = open(candidate);
    } catch (error) {
      // What Windows says when a DLL's entry point fails the load, as
      // gmem.dll's does when it refuses the block (ERROR_DLL_INIT_FAILED).
      if (windows && /initiali[sz]ation routine failed|\b1114\b/i.test(error.message)) {
        throw new BlockRefusedError(
          `${candidate} refused the block: its entry point failed the load ` +
            'after showing the report in a message box');
      }
      failures.push(`${candidate} (${how}): ${error.message}`);
      continue;
    }
    let getBlock;
    try {
      getBlock = handle.func('void *GetBlock(void)');
    } catch {
      // another project's library of the same name
      handle.unload();
      failures.push(`${candidate} (${how}): loaded, but has no GetBlock`);
      continue;
    }
    const address = getBlock();
    if (address === null || address === 0n) {
      handle.unload(); // nothing is held: a later call loads it afresh
      throw new BlockRefusedError(report.trim() || `${candidate} could not set the block up`);
    }
    if (report) fs.writeSync(2, report); // not the library's: pass it on
    return { handle, path: candidate, address };
  }
  throw new LibraryNotFoundError(
    `the gmem library (${FILE_NAME}) could not be loaded; tried:\n  ` +
      failures.join('\n  ') + `\n${HOW_TO_GET_IT}`);
}

// Loads the library and returns it with what it wrote on standard error
// while loading: on Linux a refusal is reported there, and the report
// belongs in the exception.
function open(candidate) {
  if (windows) return [koffi.load(candidate), ''];
  const libc = koffi.load('libc.so.6');
  const dup = libc.func('int dup(int)');
  const dup2 = libc.func('int dup2(int, int)');
  const close = libc.func('int close(int)');
  const saved = dup(2);
  if (saved < 0) return [koffi.load(candidate), '']; // no standard error to catch it from
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'gmem-'));
  const capture = fs.openSync(path.join(directory, 'report'), 'w+');
  try {
    if (dup2(capture, 2) < 0) return [koffi.load(candidate), ''];
    let handle;
    try {
      handle = koffi.load(candidate);
    } finally {
      dup2(saved, 2);
    }
    return [handle, fs.readFileSync(path.join(directory, 'report'), 'utf8')];
  } finally {
    close(saved);
    fs.closeSync(capture);
    fs.rmSync(directory, { recursive: true, force: true });
  }
}

module.exports = {
  BLOCK_SIZE,
  LIBRARY_VARIABLE,
  GmemError,
  LibraryNotFoundError,
  BlockRefusedError,
  block,
  libraryPath,
};
