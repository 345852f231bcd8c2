// The page's side of talmoren: the screen as text in the document, the keys
// from the keyboard, the key row and pastes, the report's print view and PDF
// file, and the start (and start again) of the program.
'use strict';

const talmorenPage = (() => {
  const LINES = 25;
  const COLUMNS = 80;
  const SHAPES = ['hidden', 'underline', 'half'];

  const screen = document.getElementById('screen');
  const typing = document.getElementById('typing');
  const keyrow = document.getElementById('keyrow');
  const endedBox = document.getElementById('ended');
  const reportBar = document.getElementById('report-bar');
  const reportView = document.getElementById('report');
  const savePdf = document.getElementById('save-pdf');

  // One line element per screen line; the cursor mark on top.
  const lineNodes = [];
  for (let i = 0; i < LINES; i++) {
    const div = document.createElement('div');
    div.className = 'line';
    div.textContent = ' '.repeat(COLUMNS);
    screen.appendChild(div);
    lineNodes.push(div);
  }
  const cursor = document.createElement('div');
  cursor.id = 'cursor';
  cursor.className = 'hidden';
  screen.appendChild(cursor);

  let glyphs = null;       // byte -> character, from the program's code page 437 table
  let byteOf = null;       // character -> byte, or -1
  let module = null;       // the running program
  let wasmModule = null;   // its compiled WebAssembly, kept for a start again
  let keys = [];           // [character code, scan code, as text]
  let waking = null;       // resolves the program's wait
  let running = false;
  let keyTimes = [];       // when each waiting key came (event time)
  const stats = { firstPrompt: null, echoes: [], bells: 0, reports: 0 };

  // --- the screen -----------------------------------------------------------

  function showLine(line, cells) {
    const node = lineNodes[line - 1];
    let plain = true;
    for (let i = 1; i < cells.length; i += 2) {
      if (cells[i] !== 7) { plain = false; break; }
    }
    let text = '';
    if (plain) {
      for (let i = 0; i < cells.length; i += 2) text += glyphs[cells[i]];
      if (node.childElementCount === 0 && node.textContent === text) return;
      node.textContent = text;
    } else {
      // Runs of one attribute, each a span with its colours.
      node.textContent = '';
      let i = 0;
      while (i < cells.length) {
        const attribute = cells[i + 1];
        let run = '';
        while (i < cells.length && cells[i + 1] === attribute) {
          run += glyphs[cells[i]];
          i += 2;
        }
        const span = document.createElement('span');
        span.className = 'f' + (attribute & 15) + ' b' + ((attribute >> 4) & 7);
        span.dataset.attribute = String(attribute);
        span.textContent = run;
        node.appendChild(span);
      }
      text = node.textContent;
    }
    noteEcho();
  }

  function showCursor(line, column, shape) {
    cursor.className = SHAPES[shape] || 'hidden';
    cursor.style.left = (column - 1) + 'ch';
    cursor.style.top = ((line - 1) * 1.2) + 'em';
    screen.dataset.cursor = shape === 0 ? 'hidden' : line + ',' + column;
    screen.dataset.cursorShape = SHAPES[shape] || 'hidden';
    noteEcho();
  }

  // The time from a key to the frame that paints what it changed.
  function noteEcho() {
    if (keyTimes.length === 0) return;
    const since = keyTimes;
    keyTimes = [];
    requestAnimationFrame((frame) => {
      for (const t of since) stats.echoes.push(Math.max(0, frame - t));
    });
  }

  // Keeps the screen at 80x25, as large as the window allows: the width of
  // a line of 80 cells at the present size gives the cell's width.
  function fit() {
    const present = parseFloat(getComputedStyle(screen).fontSize);
    const range = document.createRange();
    range.selectNodeContents(lineNodes[0]);
    const advance = range.getBoundingClientRect().width / COLUMNS / present;
    if (!(advance > 0)) return;
    const rowHeight = keyrow.hidden ? 0 : keyrow.getBoundingClientRect().height;
    const barHeight = reportBar.hidden ? 0 : reportBar.getBoundingClientRect().height;
    const view = document.documentElement;
    const width = view.clientWidth / (COLUMNS * advance);
    const height = (view.clientHeight - rowHeight - barHeight) / (LINES * 1.2);
    // A little room, as the layout rounds each glyph's width.
    const size = Math.max(4, Math.floor(Math.min(width, height) * 99.5) / 100);
    screen.style.fontSize = size + 'px';
  }

  function showKeyRow() {
    const touch = window.matchMedia('(pointer: coarse)').matches;
    keyrow.hidden = !(touch || window.innerWidth < 700);
  }

  let bellContext = null;
  function bell() {
    stats.bells++;
    try {
      bellContext = bellContext || new AudioContext();
      const tone = bellContext.createOscillator();
      const gain = bellContext.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(bellContext.destination);
      tone.start();
      tone.stop(bellContext.currentTime + 0.12);
    } catch (e) {
      // No sound to be had: the bell is silent.
    }
  }

  // --- the keys ---------------------------------------------------------------

  // The extended keys by name: scan codes plain, with Shift, Ctrl and Alt.
  const EXTENDED = {
    Home: [71, 71, 119, 151], End: [79, 79, 117, 159], PageUp: [73, 73, 132, 153],
    PageDown: [81, 81, 118, 161], ArrowUp: [72, 72, 141, 152], ArrowDown: [80, 80, 145, 160],
    ArrowLeft: [75, 75, 115, 155], ArrowRight: [77, 77, 116, 157], Insert: [82, 82, 146, 162],
    Delete: [83, 83, 147, 163], F11: [133, 135, 137, 139], F12: [134, 136, 138, 140],
  };
  // Alt with a letter or a digit: the key's place on the keyboard.
  const ALT_ROWS = { KeyQ: 16, KeyW: 17, KeyE: 18, KeyR: 19, KeyT: 20, KeyY: 21, KeyU: 22,
    KeyI: 23, KeyO: 24, KeyP: 25, KeyA: 30, KeyS: 31, KeyD: 32, KeyF: 33, KeyG: 34, KeyH: 35,
    KeyJ: 36, KeyK: 37, KeyL: 38, KeyZ: 44, KeyX: 45, KeyC: 46, KeyV: 47, KeyB: 48, KeyN: 49,
    KeyM: 50, Digit1: 120, Digit2: 121, Digit3: 122, Digit4: 123, Digit5: 124, Digit6: 125,
    Digit7: 126, Digit8: 127, Digit9: 128, Digit0: 129, Minus: 130, Equal: 131 };
  // Ctrl with a sign: the control code of the sign the key types.
  const CTRL_SIGNS = { '[': 27, '\\': 28, ']': 29, '^': 30, '6': 30, '_': 31, '-': 31 };
  const CTRL_SIGN_CODES = { BracketLeft: 27, Backslash: 28, BracketRight: 29, Digit6: 30, Minus: 31 };

  // One key event as the PC's key code: [character code, scan code, as text],
  // or null for a key the PC keyboard does not have.
  function keyCode(e) {
    const shift = e.shiftKey;
    const ctrl = e.ctrlKey && !e.getModifierState('AltGraph');
    const alt = e.altKey && !e.getModifierState('AltGraph');
    const which = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
    const key = e.key;
    if (EXTENDED[key]) return [0, EXTENDED[key][which], false];
    const f = /^F([1-9]|10)$/.exec(key);
    if (f) return [0, 58 + Number(f[1]) + [0, 25, 35, 45][which], false];
    switch (key) {
      case 'Enter': return [ctrl ? 10 : 13, 0, false];
      case 'Backspace': return [ctrl ? 127 : 8, 0, false];
      case 'Tab': return shift ? [0, 15, false] : [9, 0, false];
      case 'Escape': return [27, 0, false];
      case 'Cancel': return [0, 0, false];  // Ctrl-Break
      case 'Pause': return ctrl ? [0, 0, false] : null;
      case 'PrintScreen': return ctrl ? [0, 114, false] : null;
      default: break;
    }
    if (alt && ALT_ROWS[e.code] !== undefined) return [0, ALT_ROWS[e.code], false];
    if (ctrl) {
      if (/^[a-zA-Z]$/.test(key)) return [key.toUpperCase().charCodeAt(0) - 64, 0, false];
      const letter = /^Key([A-Z])$/.exec(e.code);
      if (letter) return [letter[1].charCodeAt(0) - 64, 0, false];
      if (e.code === 'Digit2' || key === '@') return [0, 3, false];
      if (CTRL_SIGNS[key] !== undefined) return [CTRL_SIGNS[key], 0, false];
      if (CTRL_SIGN_CODES[e.code] !== undefined) return [CTRL_SIGN_CODES[e.code], 0, false];
      return null;
    }
    if (alt) return null;
    // A character: what the layout's key says, in code page 437.
    if ([...key].length === 1) {
      const byte = byteOf(key.codePointAt(0));
      return byte >= 0 ? [byte, 0, true] : null;
    }
    return null;
  }

  function pushKey(k, time) {
    keys.push(k);
    keyTimes.push(time);
    wake();
  }

  function wake() {
    if (waking) {
      const w = waking;
      waking = null;
      w();
    }
  }

  function onKeyDown(e) {
    if (!running || e.isComposing || e.key === 'Unidentified' || e.key === 'Process') return;
    if (['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'Dead'].includes(e.key)) return;
    const k = keyCode(e);
    if (e.metaKey) return;  // the system's own shortcuts
    e.preventDefault();
    if (k) pushKey(k, e.timeStamp);
  }

  // Text that arrives as such (a paste, a soft keyboard): typed key by key,
  // a line end as Enter.
  function typeText(text, time) {
    let previous = '';
    for (const c of text) {
      if (c === '\n' && previous === '\r') { previous = c; continue; }
      previous = c;
      if (c === '\r' || c === '\n') pushKey([13, 0, false], time);
      else if (c === '\t') pushKey([9, 0, false], time);
      else {
        const byte = byteOf(c.codePointAt(0));
        if (byte >= 0) pushKey([byte, 0, true], time);
      }
    }
  }

  const ROW_KEYS = { ins: [0, 82], del: [0, 83], home: [0, 71], end: [0, 79], left: [0, 75],
    right: [0, 77], up: [0, 72], down: [0, 80], esc: [27, 0], tab: [9, 0], break: [3, 0] };

  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('paste', (e) => {
    if (!running) return;
    e.preventDefault();
    typeText(e.clipboardData.getData('text/plain'), e.timeStamp);
  });
  typing.addEventListener('input', (e) => {
    if (running && typing.value) typeText(typing.value, e.timeStamp);
    typing.value = '';
  });
  keyrow.addEventListener('pointerdown', (e) => e.preventDefault());  // keep the focus
  keyrow.addEventListener('click', (e) => {
    const button = e.target.closest('button');
    if (!button || !running) return;
    const k = ROW_KEYS[button.dataset.key];
    if (k) pushKey([k[0], k[1], false], e.timeStamp);
    typing.focus({ preventScroll: true });
  });
  screen.addEventListener('click', () => typing.focus({ preventScroll: true }));
  window.addEventListener('resize', () => { showKeyRow(); fit(); });

  // --- the report ---------------------------------------------------------------

  // The paper of the user's country: Letter in North America, else A4.
  function paper() {
    const region = (navigator.language || '').split('-')[1] || '';
    return ['US', 'CA', 'MX', 'PH', 'CL', 'CO', 'VE'].includes(region.toUpperCase())
      ? { name: 'Letter', width: 612, height: 792 } : { name: 'A4', width: 595.28, height: 841.89 };
  }

  // The report as a one-page PDF: its lines (66, more where a line reaches
  // column 80) in Courier, inside half-inch margins, at the largest size at
  // which all lines and 80 columns fit.
  function reportPdf(lines) {
    const sheet = paper();
    const margin = 36;
    const leading = (sheet.height - 2 * margin) / Math.max(66, lines.length);
    const size = Math.min(leading, (sheet.width - 2 * margin) / (80 * 0.6));
    const esc = (s) => s.replace(/[\\()]/g, (c) => '\\' + c)
      .replace(/[^\x20-\x7e]/g, (c) => '\\' + (c.charCodeAt(0) & 255).toString(8).padStart(3, '0'));
    let content = 'BT\n/F1 ' + size.toFixed(2) + ' Tf\n' + leading.toFixed(3) + ' TL\n' +
      margin + ' ' + (sheet.height - margin - size).toFixed(2) + ' Td\n';
    for (const line of lines) content += '(' + esc(line) + ') Tj T*\n';
    content += 'ET\n';
    const objects = [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ' + sheet.width + ' ' + sheet.height + '] ' +
        '/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
      '<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>',
      '<< /Length ' + content.length + ' >>\nstream\n' + content + 'endstream',
    ];
    let pdf = '%PDF-1.4\n';
    const offsets = [];
    objects.forEach((body, i) => {
      offsets.push(pdf.length);
      pdf += (i + 1) + ' 0 obj\n' + body + '\nendobj\n';
    });
    const xref = pdf.length;
    pdf += 'xref\n0 ' + (objects.length + 1) + '\n0000000000 65535 f \n';
    for (const o of offsets) pdf += String(o).padStart(10, '0') + ' 00000 n \n';
    pdf += 'trailer\n<< /Size ' + (objects.length + 1) + ' /Root 1 0 R >>\nstartxref\n' + xref + '\n%%EOF\n';
    const bytes = new Uint8Array(pdf.length);
    for (let i = 0; i < pdf.length; i++) bytes[i] = pdf.charCodeAt(i) & 255;
    return new Blob([bytes], { type: 'application/pdf' });
  }

  let pdfUrl = null;
  function report(bytes) {
    stats.reports++;
    // The page's bytes: lines ended by CR LF, each byte its glyph.
    let text = '';
    for (const b of bytes) text += b === 13 || b === 10 ? String.fromCharCode(b) : glyphs[b];
    const lines = text.split('\r\n');
    if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    reportView.textContent = lines.join('\n');
    reportView.style.setProperty('--lines', String(Math.max(66, lines.length)));
    if (pdfUrl) URL.revokeObjectURL(pdfUrl);
    // The PDF's lines are the page's bytes, one character a byte.
    let raw = '';
    for (const b of bytes) raw += String.fromCharCode(b);
    const rawLines = raw.split('\r\n');
    if (rawLines[rawLines.length - 1] === '') rawLines.pop();
    pdfUrl = URL.createObjectURL(reportPdf(rawLines));
    savePdf.href = pdfUrl;
    reportBar.hidden = false;
    fit();
    // After the after-report menu is painted.
    setTimeout(() => { if (!window.talmorenNoPrintDialog) window.print(); }, 0);
  }
  document.getElementById('print-again').addEventListener('click', () => window.print());
  document.getElementById('report-close').addEventListener('click', () => {
    reportBar.hidden = true;
    fit();
    typing.focus({ preventScroll: true });
  });

  // --- the program ----------------------------------------------------------------

  const page = {
    showLine, showCursor, bell, report,
    keysWaiting: () => keys.length,
    takeKey: () => {
      const k = keys.shift();
      return k ? (k[0] | (k[1] << 8) | (k[2] ? 0x10000 : 0)) : 0xFF00;
    },
    flushKeys: () => { keys = []; },
    // A wait for a key ends with the next key; a pause lasts its time, and
    // the keys typed meanwhile stay queued.
    wait: (milliseconds) => new Promise((resolve) => {
      if (milliseconds >= 0) {
        setTimeout(resolve, milliseconds);
        return;
      }
      if (stats.firstPrompt === null) stats.firstPrompt = performance.now();
      waking = resolve;
      if (keys.length > 0) wake();
    }),
    ended: (status) => {
      running = false;
      endedBox.hidden = false;
      document.body.dataset.status = String(status);
      document.getElementById('again').focus();
    },
  };

  async function compiled() {
    if (!wasmModule) {
      const response = fetch('talmoren.wasm');
      wasmModule = WebAssembly.compileStreaming
        ? await WebAssembly.compileStreaming(response)
        : await WebAssembly.compile(await (await response).arrayBuffer());
    }
    return wasmModule;
  }

  async function start() {
    keys = [];
    keyTimes = [];
    endedBox.hidden = true;
    reportBar.hidden = true;
    delete document.body.dataset.status;
    showKeyRow();
    fit();
    const compiledModule = await compiled();
    running = true;
    module = await createTalmoren({
      page,
      noInitialRun: true,
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(compiledModule, imports).then((instance) => done(instance, compiledModule));
        return {};
      },
      printErr: (text) => console.error(text),
    });
    if (!glyphs) {
      glyphs = [];
      for (let b = 0; b < 256; b++) glyphs.push(String.fromCodePoint(module._page_glyph(b)));
      const cache = new Map();
      byteOf = (cp) => {
        if (!cache.has(cp)) cache.set(cp, module._page_byte_of(cp));
        return cache.get(cp);
      };
    }
    typing.focus({ preventScroll: true });
    module.callMain([]);
  }

  document.getElementById('again').addEventListener('click', () => start());
  document.fonts.ready.then(fit);

  return { start, stats, glyphs: () => glyphs };
})();
