// The page in Debian's headless chromium: the worked cycles typed as key
// events give the Linux build's screens (text, attributes, cursor), every
// key of the README's table acts as it does there, a refused answer, the
// break, a fault, P's print view and PDF file, X and the start again, the
// screen scaled to the window and on a phone with the key row, a German
// layout, a paste; and the figures of the site (its size, the time to the
// first prompt, a key to its echo).
//   TALMOREN_SITE=build-web/site node --test tests/browser/
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import zlib from 'node:zlib';

import {
  ANSWERS_N, ANSWERS_Y, FIXTURES, SITE, SOURCE, answer, chord, fixtureScreen, openSite, pdfPages, pdfText,
  prompt, readScreen, serveSite, startChromium, waitCursor, waitEnded, waitFixture, waitLine,
  waitScreen,
} from './lib.mjs';

let server;
let chromium;

before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `the site is built in ${SITE}`);
  server = await serveSite();
  chromium = await startChromium();
});

after(async () => {
  if (chromium) await chromium.stop();
  if (server) await server.close();
});

// Each test in a browser context of its own, closed after it.
async function withPage(viewport, body) {
  const context = await chromium.browser.createBrowserContext();
  try {
    const page = await openSite(context, server.url, viewport);
    await body(page, context);
    assert.deepEqual(page.errors, [], 'no error in the page');
  } finally {
    await context.close();
  }
}

// The key wait after a report first lets a pause pass and drops the keys
// typed in it: the key is pressed again until the program has ended.
async function pressUntilEnded(page, key) {
  for (let tries = 0; tries < 60; tries++) {
    await page.keyboard.press(key);
    try {
      await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: 500 });
      return;
    } catch {
      // not yet: again
    }
  }
  assert.fail(`the program did not end on ${key}`);
}

// Whether the text of every screen line (as painted, not only its box) and
// the key row, when shown, lie inside the window, one below the other.
function screenFits(page) {
  return page.evaluate(() => {
    const range = document.createRange();
    let left = Infinity;
    let right = -Infinity;
    let bottom = -Infinity;
    for (const line of document.querySelectorAll('#screen > .line')) {
      range.selectNodeContents(line);
      const r = range.getBoundingClientRect();
      left = Math.min(left, r.left);
      right = Math.max(right, r.right);
      bottom = Math.max(bottom, r.bottom);
    }
    const row = document.getElementById('keyrow');
    const k = row.hidden ? null : row.getBoundingClientRect();
    const inside = left >= -0.5 && right <= innerWidth + 0.5 && bottom <= innerHeight + 0.5 &&
      (!k || (k.top >= bottom - 0.5 && k.bottom <= innerHeight + 0.5));
    return { inside, left, right, bottom, row: k && [k.top, k.bottom], width: innerWidth, height: innerHeight };
  });
}

const bells = (page) => page.evaluate(() => talmorenPage.stats.bells);

describe('the dialogue', () => {
  test('the worked cycles, X, and a start again', () => withPage(null, async (page) => {
    await answer(page, ANSWERS_N);
    await waitFixture(page, 'cycle_n', 'non-tubular results and key menu');
    await page.keyboard.press('F1');
    await waitFixture(page, 'first_question', 'an extended key starts a new cycle');
    await answer(page, ANSWERS_Y);
    await waitFixture(page, 'cycle_y', 'tubular results and key menu');
    await page.keyboard.press('x');
    await waitEnded(page, 0, 'lower-case x');
    // The screen cleared, as the terminal's; the page has no cursor to give back.
    await waitScreen(page, { ...fixtureScreen('exit_end'), cursor: 'any' }, 'X cleared the screen');
    // Once loaded, the page needs no network: it starts again off line.
    await page.setOfflineMode(true);
    await page.click('#again');
    await waitFixture(page, 'first_question', 'started again');
    await answer(page, ANSWERS_N);
    await waitFixture(page, 'cycle_n', 'the second run computes as the first');
  }));

  test('refused answers, asked again, and the screen scrolls', () => withPage(null, async (page) => {
    await answer(page, ['1,000']);
    await waitLine(page, 5, 'Redo from start', 'a comma is refused');
    await waitLine(page, 6, prompt(0, ''), 'and the question asked again');
    await answer(page, ['12.5%', '1E39']);
    await waitFixture(page, 'refusals', 'type mismatch and overflow');
    await answer(page, ANSWERS_N);
    await waitFixture(page, 'refusals_cycle', 'the cycle goes on');
  }));

  test('Ctrl-C while typing an answer is the break', () => withPage(null, async (page) => {
    await page.keyboard.type('12');
    await waitLine(page, 3, prompt(0, '12'), 'typed 12');
    await chord(page, 'Control', 'KeyC');
    await waitFixture(page, 'break', 'the break and the key wait');
    await pressUntilEnded(page, 'a');
    await waitEnded(page, 130, 'a key after the break');
  }));

  test('a tower height of 0 is the fault report', () => withPage(null, async (page) => {
    await answer(page, ['100', '10', 'N', '5', '0', '10', '50']);
    await waitFixture(page, 'fault', 'division by zero');
    await pressUntilEnded(page, 'a');
    await waitEnded(page, 1, 'a key after the fault');
  }));

  test('a pasted set of answers is typed as keys', () => withPage(null, async (page) => {
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', '80\r\n4\r\nN\n6\r50\r\n5\r\n40\r\n');
      document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    });
    await waitFixture(page, 'cycle_n', 'the pasted answers');
  }));
});

// The editing keys on the first answer: each case types its keys from an
// empty answer, then Esc erases it again (Esc itself is a case).
const EDITS = [
  { name: 'Home, then a character overwrites', keys: ['1', '2', '3', 'Home', 'X'], text: 'X23', cursor: '3,46', shape: 'underline' },
  { name: 'Ins inserts, with the half block', keys: ['1', '2', '3', 'Home', 'Insert', 'X'], text: 'X123', cursor: '3,46', shape: 'half' },
  { name: 'Home turns insert off', keys: ['1', '2', '3', 'Insert', 'Home', 'X'], text: 'X23', cursor: '3,46', shape: 'underline' },
  { name: 'Backspace deletes left', keys: ['A', 'B', 'C', 'ArrowLeft', 'Backspace'], text: 'AC', cursor: '3,46' },
  { name: 'Backspace at the start deletes under the cursor', keys: ['A', 'B', 'C', 'Home', 'Backspace'], text: 'BC', cursor: '3,45' },
  { name: 'Del deletes under the cursor', keys: ['A', 'B', 'C', 'Home', 'Delete'], text: 'BC', cursor: '3,45' },
  { name: 'Del at the end does nothing', keys: ['A', 'B', 'C', 'Delete'], text: 'ABC', cursor: '3,48' },
  { name: 'Right at the end types a blank', keys: ['A', 'B', 'ArrowRight', 'C'], text: 'AB C', cursor: '3,49' },
  { name: 'Left and Right move', keys: ['A', 'B', 'C', 'ArrowLeft', 'ArrowLeft', 'ArrowRight'], text: 'ABC', cursor: '3,47' },
  { name: 'End goes past the last character', keys: ['A', 'B', 'C', 'Home', 'End', 'D'], text: 'ABCD', cursor: '3,49' },
  { name: 'Ctrl-Left goes to the start of the word', keys: ['A', 'B', ' ', 'C', 'D', ['Control', 'ArrowLeft']], text: 'AB CD', cursor: '3,48' },
  { name: 'Ctrl-Right goes to the next word', keys: ['A', 'B', ' ', 'C', 'D', 'Home', ['Control', 'ArrowRight']], text: 'AB CD', cursor: '3,48' },
  { name: 'Ctrl-End erases to the end', keys: ['A', 'B', 'C', 'D', 'ArrowLeft', 'ArrowLeft', ['Control', 'End']], text: 'AB', cursor: '3,47' },
  { name: 'Tab types blanks to the next multiple of 8', keys: ['1', '2', '3', '4', '5', 'Tab', 'X'], text: '12345   X', cursor: '3,54' },
  { name: 'Ctrl-A, Ctrl-W, Ctrl-Z type their glyphs', keys: [['Control', 'KeyA'], ['Control', 'KeyW'], ['Control', 'KeyZ']], text: '\u263A\u21A8\u2192', cursor: '3,48' },
  { name: 'Esc erases the answer', keys: ['X', 'Y', 'Z', 'Escape'], text: '', cursor: '3,45' },
  { name: 'F1 does nothing', keys: ['5', 'F1'], text: '5', cursor: '3,46', bells: 0 },
  { name: 'Up and PgUp ring the bell', keys: ['5', 'ArrowUp', 'PageUp'], text: '5', cursor: '3,46', bells: 2 },
];

describe('the keys of the table', () => {
  test('the line editor', () => withPage(null, async (page) => {
    for (const c of EDITS) {
      const before = await bells(page);
      for (const k of c.keys) {
        if (Array.isArray(k)) await chord(page, k[0], k[1]);
        else await page.keyboard.press(k);
      }
      await waitLine(page, 3, prompt(0, c.text), c.name);
      await waitCursor(page, c.cursor, c.shape, c.name);
      if (c.bells !== undefined) assert.equal(await bells(page) - before, c.bells, `${c.name}: bells`);
      await page.keyboard.press('Escape');
      await waitLine(page, 3, prompt(0, ''), `${c.name}: erased again`);
    }
    // Enter accepts the whole answer, wherever the cursor is.
    await page.keyboard.type('80');
    await page.keyboard.press('Home');
    await page.keyboard.press('Enter');
    await answer(page, ANSWERS_N.slice(1));
    await waitFixture(page, 'cycle_n', 'Enter mid-line took the whole answer');
  }));

  test('Ctrl-T shows the key line from the next cleared screen; Ctrl-C at a menu is a key', () =>
    withPage(null, async (page) => {
      await chord(page, 'Control', 'KeyT');
      await answer(page, ANSWERS_N);
      await waitFixture(page, 'cycle_n', 'nothing changes before the next clear');
      await chord(page, 'Control', 'KeyC');
      await waitFixture(page, 'first_question_keyline', 'the key line on line 25');
    }));
});

// The page this machine's program prints for the answers (its file printer).
function nativePage(answers) {
  const native = path.resolve(process.env.TALMOREN_NATIVE_BUILD || path.join(SOURCE, 'build'), 'talmoren');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'talmoren-page.'));
  try {
    const file = path.join(dir, 'page.prn');
    fs.writeFileSync(file, '');
    execFileSync(native, [], { input: answers.join('\n') + '\npx', cwd: dir,
      env: { PATH: process.env.PATH, LC_ALL: 'C.UTF-8', LPT1: file }, stdio: ['pipe', 'ignore', 'ignore'] });
    return fs.readFileSync(file, 'latin1');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The worked cycle's page (its fixture), and one whose three lines reaching
// column 80 make it 69 lines, the most a report has (this machine's
// program prints it).
const WIDE = ['12345678', '12345678', 'N', '12345678', '12345678', '12345678', '12345678'];
const REPORTS = [
  { name: 'the worked cycle', answers: ANSWERS_N, page: () => fs.readFileSync(path.join(FIXTURES, 'page', 'page_n.prn'), 'latin1'), lines: 66 },
  { name: 'three lines to column 80', answers: WIDE, page: () => nativePage(WIDE), lines: 69 },
];

describe('printing', () => {
  for (const r of REPORTS) {
    test(`P shows the report on one sheet, as a print view and as a PDF file: ${r.name}`, () =>
      withPage(null, async (page) => {
        const want = r.page().split('\r\n');
        assert.equal(want.pop(), '', 'the page ends with a line end');
        assert.equal(want.length, r.lines, 'the page\'s lines');
        await answer(page, r.answers);
        await page.waitForFunction(() => document.body.innerText.includes("HIT 'P' TO PRINT"));
        await page.keyboard.press('p');
        await page.waitForFunction(() => !document.getElementById('report-bar').hidden);
        if (r.answers === ANSWERS_N) await waitFixture(page, 'after_report', 'the after-report menu');
        // The print view holds the page's lines as they are.
        const view = await page.evaluate(() => document.getElementById('report').textContent.split('\n'));
        assert.deepEqual(view.map((l) => l.replace(/ +$/, '')), want.map((l) => l.replace(/ +$/, '')), 'the print view');
        const words = (text) => text.split('\n').map((l) => l.trim().replace(/ +/g, ' ')).filter((l) => l !== '');
        const nonBlank = words(want.join('\n'));
        // Chromium's own print of the page: one sheet with every line.
        for (const format of ['A4', 'Letter']) {
          const printed = await page.pdf({ format, preferCSSPageSize: false });
          assert.equal(pdfPages(printed), 1, `${format}: chromium prints one page`);
          assert.deepEqual(words(pdfText(printed)), nonBlank, `${format}: the printed text`);
        }
        // The PDF file offered to save.
        const saved = await page.evaluate(async () => {
          const link = document.getElementById('save-pdf');
          const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
          return { name: link.download, bytes: Array.from(bytes) };
        });
        assert.equal(saved.name, 'talmoren-report.pdf');
        assert.equal(pdfPages(saved.bytes), 1, 'the saved PDF has one page');
        assert.deepEqual(words(pdfText(saved.bytes)), nonBlank, 'the saved PDF\'s text');
        await page.keyboard.press('X');
        await waitEnded(page, 0, 'X at the after-report menu');
      }));
  }
});

describe('the window', () => {
  test('the screen fills the window at 80x25, also after a resize', () => withPage({ width: 1280, height: 800 }, async (page) => {
    assert.ok((await screenFits(page)).inside, 'every line inside the window');
    const box = async () => page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { width: r.width, height: r.height, vw: innerWidth, vh: innerHeight };
    });
    const wide = await box();
    assert.ok(wide.width <= wide.vw + 0.5 && wide.height <= wide.vh + 0.5, `inside the window (${JSON.stringify(wide)})`);
    assert.ok(wide.width > 0.9 * wide.vw || wide.height > 0.85 * wide.vh, `fills it (${JSON.stringify(wide)})`);
    await page.setViewport({ width: 800, height: 1000 });
    await page.waitForFunction((w) => document.getElementById('screen').getBoundingClientRect().width < w, {}, wide.width);
    const narrow = await box();
    assert.ok((await screenFits(page)).inside, 'every line inside the narrower window');
    assert.ok(narrow.width <= narrow.vw && narrow.width > 0.9 * narrow.vw, `fits the narrower window (${JSON.stringify(narrow)})`);
    await waitFixture(page, 'first_question', 'still 80x25 with its text');
  }));

  test('on a phone, the key row gives the keys a soft keyboard lacks', () =>
    withPage({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, async (page) => {
      assert.equal(await page.evaluate(() => document.getElementById('keyrow').hidden), false, 'the key row shows');
      for (const view of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
        await page.setViewport({ ...view, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
        await page.waitForFunction((w) => document.documentElement.clientWidth === w, {}, view.width);
        const fit = await screenFits(page);
        assert.ok(fit.inside, `${view.width}x${view.height}: every line's text and the key row inside the window (${JSON.stringify(fit)})`);
      }
      // A soft keyboard sends text, not key events.
      await page.tap('#screen');
      await page.keyboard.sendCharacter('1');
      await page.keyboard.sendCharacter('23');
      await waitLine(page, 3, prompt(0, '123'), 'typed on the soft keyboard');
      const tap = (key) => page.tap(`#keyrow [data-key=${key}]`);
      await tap('home');
      await tap('del');
      await waitLine(page, 3, prompt(0, '23'), 'Home and Del');
      await tap('end');
      await tap('left');
      await tap('ins');
      await page.keyboard.type('9');
      await waitLine(page, 3, prompt(0, '293'), 'End, Left, Ins');
      await waitCursor(page, '3,47', 'half', 'insert mode shown');
      await tap('right');
      await tap('tab');
      await page.keyboard.type('7');
      await waitLine(page, 3, prompt(0, '293     7'), 'Right and Tab');
      const before = await bells(page);
      await tap('up');
      await tap('down');
      await page.waitForFunction((b) => talmorenPage.stats.bells === b + 2, {}, before);
      await tap('esc');
      await waitLine(page, 3, prompt(0, ''), 'Esc');
      await page.keyboard.type('12');
      await tap('break');
      await waitFixture(page, 'break', 'the key row\'s break');
    }));

  test('a German layout types what its keys say', () => withPage(null, async (page) => {
    const client = await page.createCDPSession();
    // The key where a US keyboard has Z says Y on a German one, and the
    // other way round; Ctrl with the key that says Z is Ctrl-Z.
    const press = async (code, key, vk, modifiers = 0) => {
      const text = modifiers === 0 ? key : '';
      await client.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key, text, windowsVirtualKeyCode: vk, modifiers });
      await client.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key, windowsVirtualKeyCode: vk, modifiers });
    };
    await press('KeyY', 'z', 90);
    await press('KeyZ', 'y', 89);
    await press('KeyY', 'Z', 90, 8 /* Shift */);
    await press('KeyY', 'z', 90, 2 /* Ctrl */);
    await press('Semicolon', '\u00f6', 192);
    await press('Minus', '\u00df', 219);
    await waitLine(page, 3, prompt(0, 'zyZ\u2192\u00f6\u00df'), 'z, y, Z, Ctrl-Z, \u00f6 and \u00df');
    await page.keyboard.press('Escape');
    await answer(page, ['80', '4']);
    await press('KeyZ', 'Y', 89, 8);
    await page.keyboard.press('Enter');
    await answer(page, ANSWERS_Y.slice(3));
    await waitFixture(page, 'cycle_y', 'the German Y answers the tubular question');
  }));
});

describe('the site', () => {
  test('the text is in the page, and nothing is fetched from elsewhere', () => withPage(null, async (page) => {
    const text = await page.evaluate(() => document.body.innerText);
    for (const line of fixtureScreen('first_question').lines.filter((l) => l !== '')) {
      assert.ok(text.includes(line), `innerText holds ${line}`);
    }
    const outside = await page.evaluate(() => performance.getEntriesByType('resource')
      .map((e) => e.name).filter((n) => !n.startsWith(location.origin) && !n.startsWith('data:')));
    assert.deepEqual(outside, [], 'every resource from the site itself');
  }));

  test('every glyph of code page 437 is in the font the site ships', () => withPage(null, async (page) => {
    const glyphs = await page.evaluate(() => talmorenPage.glyphs());
    assert.equal(glyphs.length, 256);
    const missing = await page.evaluate(async (all) => {
      await document.fonts.load('16px "talmoren screen"');
      return all.filter((g) => g !== ' ' && !document.fonts.check('16px "talmoren screen"', g));
    }, glyphs);
    assert.deepEqual(missing, []);
    // And the font itself holds them (its character map, read by fontTools).
    const codes = [...new Set(glyphs.map((g) => g.codePointAt(0)))].filter((c) => c !== 32);
    const absent = execFileSync('/usr/bin/python3', ['-c',
      'import sys, fontTools.ttLib as t; m = t.TTFont(sys.argv[1]).getBestCmap();' +
      ' print(" ".join("%04X" % int(c) for c in sys.argv[2:] if int(c) not in m))',
      path.join(SITE, 'screen.woff'), ...codes.map(String)]).toString().trim();
    assert.equal(absent, '', 'characters the font lacks');
  }));

  test('the figures: transfer size, first prompt, key to echo', async (t) => {
    let total = 0;
    for (const name of fs.readdirSync(SITE)) {
      total += zlib.gzipSync(fs.readFileSync(path.join(SITE, name)), { level: 9 }).length;
    }
    t.diagnostic(`site/ compressed with gzip: ${total} bytes`);
    assert.ok(total <= 400 * 1024, `site/ gzip size ${total} at most 400 kB`);
    await withPage(null, async (page) => {
      const first = await page.evaluate(() => talmorenPage.stats.firstPrompt);
      t.diagnostic(`navigation to the first prompt: ${first.toFixed(1)} ms`);
      await page.evaluate(() => { talmorenPage.stats.echoes.length = 0; });
      // 200 keys, each waited for on the screen before the next.
      for (let i = 0; i < 200; i++) {
        const before = await page.evaluate(() => talmorenPage.stats.echoes.length);
        await page.keyboard.press(i % 2 ? 'Backspace' : 'Digit1');
        await page.waitForFunction((b) => talmorenPage.stats.echoes.length > b, { polling: 'raf' }, before);
      }
      const echoes = await page.evaluate(() => talmorenPage.stats.echoes.slice().sort((a, b) => a - b));
      assert.equal(echoes.length, 200);
      t.diagnostic(`a key to its echo painted: median ${echoes[100].toFixed(1)} ms, largest ${echoes[199].toFixed(1)} ms`);
    });
  });
});
