// The node build's program against this machine's on what the comparison
// of answer sets leaves out: a printer that cannot be opened, the command
// line, and a reader of standard output that goes away. Each case runs both
// programs in a temporary folder of its own and wants the same standard
// output, standard error and exit status.
//   TALMOREN_WEB_BUILD=build-web TALMOREN_NATIVE_BUILD=build node --test tests/browser/
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { SOURCE } from './lib.mjs';

const WEB = path.resolve(process.env.TALMOREN_WEB_BUILD || path.join(SOURCE, 'build-web'));
const NATIVE = path.resolve(process.env.TALMOREN_NATIVE_BUILD || path.join(SOURCE, 'build'));
const WORKED = '80\n4\nN\n6\n50\n5\n40\n';
let folder;

before(() => {
  for (const f of [path.join(WEB, 'talmoren.js'), path.join(NATIVE, 'talmoren')]) {
    assert.ok(fs.existsSync(f), `${f} is built`);
  }
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'talmoren-node.'));
  fs.mkdirSync(path.join(folder, 'a folder'));
});

after(() => {
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Runs a program with `input` on standard input; with `take`, standard
// output is closed after that many bytes, as `| head -c` does.
function run(command, args, { input, env, take }) {
  return new Promise((resolve, reject) => {
    const child = spawn(command[0], [...command.slice(1), ...args], {
      cwd: folder, env: { PATH: process.env.PATH, LC_ALL: 'C.UTF-8', HOME: folder, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    const out = [];
    const err = [];
    let got = 0;
    child.stdout.on('data', (d) => {
      if (take === undefined) {
        out.push(d);
        return;
      }
      out.push(d.subarray(0, Math.max(0, take - got)));
      got += d.length;
      if (got >= take) child.stdout.destroy();
    });
    child.stderr.on('data', (d) => err.push(d));
    child.stdin.on('error', () => {});  // a program that ends before it reads all
    child.on('error', reject);
    child.on('close', (status, signal) => resolve({
      out: Buffer.concat(out).toString('latin1'), err: Buffer.concat(err).toString('latin1'),
      status: status === null ? `signal ${signal}` : status,
    }));
    child.stdin.end(input);
  });
}

const CASES = [
  { name: 'LPT1 names a path that is not there', input: WORKED + 'px', env: { LPT1: 'no/such/folder/report.prn' } },
  { name: 'LPT1 names a folder', input: WORKED + 'px', env: { LPT1: './a folder' } },
  { name: 'the version', args: ['--version'], input: '' },
  { name: 'the use in brief', args: ['--help'], input: '' },
  { name: 'a wrong argument', args: ['--bogus'], input: '' },
  { name: 'the reader of standard output goes away', input: (WORKED + 'r\n').repeat(300) + 'x', take: 100 },
  { name: 'the start-up entry of the environment', input: WORKED + 'x', env: { NO87: '  a coprocessor is required' } },
];

describe('the node program and this machine\'s', () => {
  for (const c of CASES) {
    test(c.name, async () => {
      const options = { input: c.input, env: c.env || {}, take: c.take };
      const native = await run([path.join(NATIVE, 'talmoren')], c.args || [], options);
      const node = await run(['node', '--no-experimental-fetch', path.join(WEB, 'talmoren.js')], c.args || [], options);
      assert.deepEqual(node, native);
      // Each case shows what it is about.
      assert.ok(native.err !== '' || native.out !== '' || native.status !== 0, 'the case says something');
    });
  }
});
