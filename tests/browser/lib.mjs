// What the browser tests share: the site served from 127.0.0.1 by the test
// process itself, Debian's chromium driven by puppeteer-core, and the
// screen read from the page (its text, attributes and cursor) against the
// Linux build's screens in tests/e2e/fixtures/screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE = path.resolve(here, '..', '..');
export const FIXTURES = path.join(SOURCE, 'tests', 'e2e', 'fixtures');
export const SITE = path.resolve(process.env.TALMOREN_SITE || path.join(SOURCE, 'build-web', 'site'));
export const CHROMIUM = process.env.TALMOREN_CHROMIUM || '/usr/bin/chromium';
// Waits are for what the page shows, with room for a slow machine.
export const WAIT_MS = 30000;

export const ANSWERS_N = ['80', '4', 'N', '6', '50', '5', '40'];
export const ANSWERS_Y = ['80', '4', 'Y', '6', '50', '5', '40'];

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.woff': 'font/woff', '.txt': 'text/plain; charset=utf-8',
};

// A static server of the site on a free port of 127.0.0.1, in this process;
// it counts the requests, so a test can tell that nothing came from
// elsewhere or later.
export async function serveSite() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    let name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(SITE, path.normalize(name));
    if (!file.startsWith(SITE + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const close = () => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(resolve);
  });
  return { url, requests, close };
}

// Debian's chromium, headless, with a profile of its own in a temporary
// folder; closed (and, should that fail, killed by its pid) by the returned
// function, which also removes the folder.
export async function startChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'talmoren-browser.'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--mute-audio', '--disable-extensions'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: CHROMIUM, headless: true, userDataDir: profile, args,
      defaultViewport: { width: 1024, height: 768 }, handleSIGINT: false,
      handleSIGTERM: false, handleSIGHUP: false,
    });
  } catch (e) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const pid = browser.process().pid;
  const stop = async () => {
    try {
      await browser.close();
    } catch {
      // killed below
    }
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, pid, stop };
}

// A fixture screen: its 25 lines without trailing blanks, and its cursor
// ("hidden", "L,C" or "any").
export function fixtureScreen(name) {
  const text = fs.readFileSync(path.join(FIXTURES, 'screen', name + '.txt'), 'utf8');
  const rows = text.split('\n');
  const cursorRow = rows.findIndex((r) => r.startsWith('-- cursor '));
  const cursor = cursorRow >= 0 ? rows[cursorRow].slice('-- cursor '.length) : 'any';
  const lines = rows.slice(0, cursorRow >= 0 ? cursorRow : 25).map((l) => l.replace(/ +$/, ''));
  while (lines.length < 25) lines.push('');
  return { lines: lines.slice(0, 25), cursor };
}

// The screen as the page shows it: its lines (trailing blanks removed),
// each cell's attribute, the cursor mark and its shape.
export function readScreen(page) {
  return page.evaluate(() => {
    const nodes = [...document.querySelectorAll('#screen > .line')];
    const lines = nodes.map((n) => n.textContent.replace(/ +$/, ''));
    const attributes = nodes.map((n) => {
      const spans = [...n.children];
      if (spans.length === 0) return Array(80).fill(7);
      return spans.flatMap((s) => Array([...s.textContent].length).fill(Number(s.dataset.attribute)));
    });
    const screen = document.getElementById('screen');
    return { lines, attributes, cursor: screen.dataset.cursor || 'hidden', shape: screen.dataset.cursorShape || 'hidden',
      widths: nodes.map((n) => [...n.textContent].length) };
  });
}

function screenText(s) {
  return s.lines.map((l, i) => String(i + 1).padStart(2) + '|' + l).join('\n') + '\n   cursor ' + s.cursor;
}

// Waits until the page shows the lines (and the cursor, unless "any"),
// then checks every cell's attribute is the screen's light grey on black.
export async function waitScreen(page, want, label) {
  try {
    await page.waitForFunction((w) => {
      const nodes = [...document.querySelectorAll('#screen > .line')];
      if (nodes.length !== 25) return false;
      for (let i = 0; i < 25; i++) {
        if (nodes[i].textContent.replace(/ +$/, '') !== w.lines[i]) return false;
      }
      return w.cursor === 'any' || (document.getElementById('screen').dataset.cursor || 'hidden') === w.cursor;
    }, { timeout: WAIT_MS, polling: 'raf' }, want);
  } catch (e) {
    const got = await readScreen(page);
    assert.fail(`${label}: the page shows\n${screenText(got)}\nand not\n${screenText(want)}`);
  }
  const got = await readScreen(page);
  assert.deepEqual(got.widths, Array(25).fill(80), `${label}: 25 lines of 80 cells`);
  assert.ok(got.attributes.every((a) => a.length === 80 && a.every((x) => x === 7)),
    `${label}: every cell light grey on black (attribute 7)`);
  return got;
}

export function waitFixture(page, name, label) {
  return waitScreen(page, fixtureScreen(name), label || name);
}

// Waits until line `line` shows `text` (trailing blanks aside).
export async function waitLine(page, line, text, label) {
  try {
    await page.waitForFunction((l, t) => {
      const n = document.querySelectorAll('#screen > .line')[l - 1];
      return n && n.textContent.replace(/ +$/, '') === t;
    }, { timeout: WAIT_MS, polling: 'raf' }, line, text);
  } catch {
    const got = await readScreen(page);
    assert.fail(`${label}: line ${line} is ${JSON.stringify(got.lines[line - 1])}, not ${JSON.stringify(text)}`);
  }
}

export async function waitCursor(page, cursor, shape, label) {
  try {
    await page.waitForFunction((c, s) => {
      const d = document.getElementById('screen').dataset;
      return d.cursor === c && (s === undefined || d.cursorShape === s);
    }, { timeout: WAIT_MS, polling: 'raf' }, cursor, shape);
  } catch {
    const got = await readScreen(page);
    assert.fail(`${label}: cursor ${got.cursor} ${got.shape}, not ${cursor} ${shape || ''}`);
  }
}

export function prompt(index, answer) {
  const prompts = ['WIND SPEED (MPH).........................>',
    'PROJECTED AREA OF TOWER (SQ. FT.)........>', 'IS THE TOWER TUBULAR ? (Y/N).............>',
    'AREA OF ANTENNA (SQ. FT.)................>', 'HEIGHT OF TOWER (FT.)....................>',
    'HT. OF ANTENNA ABV. TOP OF TOWER (FT.)...>', 'GUY POINT TO BASE OF TOWER (FT.).........>'];
  return (prompts[index] + '? ' + answer).replace(/ +$/, '');
}

// Types each answer and Enter, as key events.
export async function answer(page, answers) {
  for (const a of answers) {
    await page.keyboard.type(a);
    await page.keyboard.press('Enter');
  }
}

export async function chord(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

// A new tab on the site, its print dialog left closed (headless has none to
// show), at the first question.
export async function openSite(context, url, viewport) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (viewport) await page.setViewport(viewport);
  await page.evaluateOnNewDocument(() => { window.talmorenNoPrintDialog = true; });
  await page.goto(url);
  await waitFixture(page, 'first_question', 'the first question');
  page.errors = errors;
  return page;
}

export async function waitEnded(page, status, label) {
  await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: WAIT_MS });
  assert.equal(await page.evaluate(() => document.body.dataset.status), String(status), `${label}: exit status`);
  assert.match(await page.evaluate(() => document.body.innerText), /talmoren has ended\./, `${label}: says so`);
}

// A PDF file's bytes in a temporary folder of its own for a poppler tool.
function withPdf(bytes, tool) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'talmoren-pdf.'));
  try {
    const file = path.join(dir, 'report.pdf');
    fs.writeFileSync(file, Buffer.from(bytes));
    return tool(file);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The text of a PDF file as pdftotext lays it out.
export function pdfText(bytes) {
  return withPdf(bytes, (f) => execFileSync('pdftotext', ['-layout', f, '-']).toString('utf8'));
}

// The page count pdfinfo reads from a PDF file.
export function pdfPages(bytes) {
  const info = withPdf(bytes, (f) => execFileSync('pdfinfo', [f]).toString('utf8'));
  const m = /^Pages:\s+(\d+)$/m.exec(info);
  return m ? Number(m[1]) : 0;
}
