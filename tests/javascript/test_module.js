'use strict';
// The npm package gmem as installed by `npm ci`, run by node in child
// processes, each with an environment made for the case (no
// LD_LIBRARY_PATH or GMEM_LIBRARY unless the case sets them), beside a C
// holder built against the installed tree. module_test.cmake passes:
//   GMEM_TEST_PACKAGE   the package's directory, with its node_modules
//   GMEM_TEST_LIBRARY   the installed libgmem.so.1
//   GMEM_TEST_HOLDER    the holder program (tests/python/holder.c)
//   GMEM_TEST_OTHER     a libgmem.so.1 of another project: no GetBlock
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { test, beforeEach, afterEach } = require('node:test');

const PACKAGE = process.env.GMEM_TEST_PACKAGE;
const LIBRARY = process.env.GMEM_TEST_LIBRARY;
const LIBRARY_DIR = path.dirname(LIBRARY);
const HOLDER = process.env.GMEM_TEST_HOLDER;
const OTHER = process.env.GMEM_TEST_OTHER;
const OBJECT = `/dev/shm/Gmem-${process.geteuid()}`;
const HOW_TO_GET_IT =
  'Install the library (on Debian: apt install libgmem1; on Windows: gmem.dll ' +
  "from gmem's zip, on PATH), or name the file in GMEM_LIBRARY.";

function childEnvironment(variables) {
  const environment = { ...process.env };
  for (const name of ['LD_LIBRARY_PATH', 'GMEM_LIBRARY', 'NODE_PATH']) delete environment[name];
  for (const [name, value] of Object.entries(variables)) {
    if (value !== null) environment[name] = value;
  }
  return environment;
}

// Runs code in a new node process with the package as `gmem`, the
// installed library named by GMEM_LIBRARY unless variables say otherwise.
function runNode(code, variables = {}) {
  const result = childProcess.spawnSync(
    process.execPath, ['-e', `const gmem = require(${JSON.stringify(PACKAGE)});\n${code}`],
    { env: childEnvironment({ GMEM_LIBRARY: LIBRARY, ...variables }), encoding: 'utf8', timeout: 60000 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

function check(result, stdout) {
  assert.deepEqual(result, { status: 0, stdout, stderr: '' });
}

// The C holder, running until end().
async function startHolder() {
  const child = childProcess.spawn(HOLDER, [], {
    env: childEnvironment({ LD_LIBRARY_PATH: LIBRARY_DIR }), stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const ask = async (command) => {
    child.stdin.write(`${command}\n`);
    return (await lines.next()).value;
  };
  assert.equal((await lines.next()).value, 'ready', 'the holder did not start');
  return {
    async write(offset, bytes) {
      assert.equal(await ask(`write ${offset} ${Buffer.from(bytes).toString('hex')}`), 'ok');
    },
    async read(offset, length) {
      return Buffer.from(await ask(`read ${offset} ${length}`), 'hex').toString();
    },
    async end() {
      child.stdin.end();
      await new Promise((resolve) => child.on('exit', resolve));
    },
  };
}

beforeEach(() => assert.ok(!fs.existsSync(OBJECT), `${OBJECT} is left from before`));
afterEach(() => {
  if (fs.existsSync(OBJECT)) {
    fs.rmSync(OBJECT);
    assert.fail(`${OBJECT} was left behind`);
  }
});

test('node reads what the C holder wrote, and the holder what node wrote', async () => {
  const holder = await startHolder();
  try {
    await holder.write(10, 'from C');
    check(runNode(`
      const view = gmem.block();
      console.log(Buffer.from(view.subarray(10, 16)).toString());
      view.set(Buffer.from('from Node'), 100);
    `), 'from C\n');
    assert.ok(fs.existsSync(OBJECT), 'the object went with the node process');
    assert.equal(await holder.read(100, 9), 'from Node');
  } finally {
    await holder.end();
  }
});

test('a node process leaving last takes the block with it', () => {
  check(runNode(`gmem.block().set([1, 2, 3]);`), '');
  assert.ok(!fs.existsSync(OBJECT), 'the last holder left the object behind');
  check(runNode(`console.log(gmem.block().every((byte) => byte === 0));`), 'true\n');
});

test('block() is a Uint8Array over the same 1000 bytes at each call', () => {
  check(runNode(`
    const first = gmem.block(), second = gmem.block();
    console.log(first instanceof Uint8Array, first.length, first.byteLength, gmem.BLOCK_SIZE);
    first[999] = 0xab;
    second[0] = 0x68;
    console.log(second[999].toString(16), first[0].toString(16));
    first[1000] = 1;  // past the end: a typed array ignores it
    console.log(first[1000], gmem.libraryPath() === process.env.GMEM_LIBRARY);
  `), 'true 1000 1000 1000\nab 68\nundefined true\n');
});

test('a refused block throws with the report, and a later call retries', () => {
  // An object at the block's name that others may read: the library
  // refuses it and leaves it. Once it is gone, the same process gets one.
  fs.writeFileSync(OBJECT, Buffer.alloc(1000));
  fs.chmodSync(OBJECT, 0o644);
  const result = runNode(`
    try {
      gmem.block();
    } catch (error) {
      console.log(error instanceof gmem.BlockRefusedError, error instanceof gmem.GmemError,
                  error.report === error.message);
      console.log(error.message);
    }
    console.log(gmem.libraryPath());
    require('node:fs').rmSync(${JSON.stringify(OBJECT)});
    console.log(gmem.block().length);
  `);
  // The report went into the exception, not to standard error.
  assert.deepEqual([result.status, result.stderr], [0, '']);
  assert.match(result.stdout, new RegExp(
    '^true true true\nApplication Error\n' +
    'Exception Exception in module libgmem.so.1 at [0-9A-F]{8}\\.\n' +
    'Не создан file-mapping Obj\\.\n' +
    `cause: ${OBJECT}: is open to group or others\n` +
    'null\n1000\n$'));
});

test('where the library is found', async (t) => {
  const missing = path.join(path.dirname(HOLDER), 'missing', 'libgmem.so.1');
  const code = `
    try {
      gmem.block();
      console.log(gmem.libraryPath());
    } catch (error) {
      console.log(\`\${error.name}: \${error.message}\`);
    }
  `;
  const notLoaded = 'LibraryNotFoundError: the gmem library (libgmem.so.1) could not be loaded; tried:\n';
  // [case, GMEM_LIBRARY, LD_LIBRARY_PATH, what loads or what is thrown]
  const cases = [
    ['the variable first', LIBRARY, null, LIBRARY],
    ['the variable alone', missing, LIBRARY_DIR,
      `${notLoaded}  ${missing} (GMEM_LIBRARY): Failed to load shared library: ` +
      `cannot open shared object file: No such file or directory\n${HOW_TO_GET_IT}`],
    ['a library without GetBlock', OTHER, LIBRARY_DIR,
      `${notLoaded}  ${OTHER} (GMEM_LIBRARY): loaded, but has no GetBlock\n${HOW_TO_GET_IT}`],
    ["the loader's path", null, LIBRARY_DIR, 'libgmem.so.1'],
    ['nowhere', null, null,
      `${notLoaded}  libgmem.so.1 (the system loader's search): Failed to load shared library: ` +
      `cannot open shared object file: No such file or directory\n${HOW_TO_GET_IT}`],
  ];
  for (const [name, variable, loaderPath, expected] of cases) {
    await t.test(name, (t) => {
      const result = runNode(code, { GMEM_LIBRARY: variable, LD_LIBRARY_PATH: loaderPath });
      if (name === 'nowhere' && !result.stdout.includes('could not be loaded')) {
        t.skip('the system loader finds a libgmem.so.1 of this machine');
        return;
      }
      check(result, `${expected}\n`);
    });
  }
});

test("the declarations type a user's TypeScript", async (t) => {
  const directory = fs.mkdtempSync(path.join(path.dirname(HOLDER), 'typescript-'));
  const tsc = path.join(PACKAGE, 'node_modules', 'typescript', 'bin', 'tsc');
  // [file, its code, tsc's status, what tsc prints]
  const cases = [
    ['uses_gmem.ts', `
      import * as gmem from ${JSON.stringify(PACKAGE)};
      const view: Uint8Array = gmem.block();
      const where: string | null = gmem.libraryPath();
      const size: 1000 = gmem.BLOCK_SIZE;
      try {
        view[0] = size % 256;
      } catch (error) {
        if (error instanceof gmem.BlockRefusedError) {
          const report: string = error.report;
          console.log(report, where);
        }
      }
    `, 0, ''],
    ['misuses_gmem.ts', `
      import * as gmem from ${JSON.stringify(PACKAGE)};
      const text: string = gmem.block();
    `, 2, "misuses_gmem.ts(3,13): error TS2322: Type 'Uint8Array' is not assignable to type 'string'.\n"],
  ];
  for (const [file, code, status, output] of cases) {
    await t.test(file, () => {
      fs.writeFileSync(path.join(directory, file), code);
      const result = childProcess.spawnSync(
        process.execPath, [tsc, '--noEmit', '--strict', '--module', 'commonjs', '--lib', 'es2020,dom', file],
        { cwd: directory, encoding: 'utf8', timeout: 120000 });
      assert.deepEqual([result.status, result.stdout.replace(/Uint8Array<[^>]*>/g, 'Uint8Array')],
                       [status, output], result.stderr);
    });
  }
});
