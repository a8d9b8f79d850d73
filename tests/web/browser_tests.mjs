// The web version in Debian's Chromium, headless, served by platform/web/serve
// on 127.0.0.1. Run by tests/web/test:
//   node browser_tests.mjs DIST_WEB DESKTOP_SHOTS_DIR [--measure]
// DESKTOP_SHOTS_DIR holds title.png and battle.png as the desktop build draws
// them (tools/screenshots). With --measure it also prints the figures of the
// web version (the module's size, load time, passes a second, main-thread
// share of a core).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { launch } from './chromium.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const [dist, shots] = process.argv.slice(2);
const measure = process.argv.includes('--measure');

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'PASS' : 'FAIL'}: ${what}${detail ? ` (${detail})` : ''}`);
  if (!ok) failures += 1;
  return ok;
}

// The module is downloaded whole before the game starts; its goal is 1.3 MB.
const moduleGoal = 1300000;
if (measure) {
  const wasm = fs.readFileSync(path.join(dist, 'harmoa.wasm'));
  const gzipped = zlib.gzipSync(wasm, { level: 9 }).length;
  console.log(`MEASURE harmoa.wasm: ${wasm.length} bytes, ${gzipped} gzipped (level 9)`);
  console.log(`goal_wasm_size_within_${moduleGoal}_bytes: ${wasm.length <= moduleGoal ? 'held' : 'MISSED'}`);
}

// platform/web/serve on a free port; resolves with its address.
function serve(folder) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(root, 'platform/web/serve'), ['--port', '0', folder],
      { env: { ...process.env, HARMOA_SERVE_QUIET: '1' }, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) resolve({ url: m[0], stop: () => child.kill() });
    });
    child.on('exit', (code) => reject(new Error(`serve exited with ${code}`)));
  });
}


// Opens the page, collects its console, clicks it once it asks, and returns
// when the game has run its first passes.
async function open(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => consoleLines.push(`pageerror: ${e.message}`));
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('click or press a key to start'),
    { timeout: 60000 });
  const ready = Date.now() - t0;
  await page.mouse.click(640, 512);
  await waitFor(page, () => window.Module._harmoa_scene() === 100);
  const title = Date.now() - t0;
  return { page, consoleLines, ready, title };
}

async function waitFor(page, fn, timeout = 30000) {
  await page.waitForFunction(fn, { timeout, polling: 'raf' });
}

// Waits until the game has run n more passes.
async function passes(page, n) {
  const start = await page.evaluate(() => window.Module._harmoa_passes());
  await page.waitForFunction((s, k) => window.Module._harmoa_passes() >= s + k, { timeout: 30000, polling: 'raf' }, start, n);
}

async function press(page, code) {
  await page.keyboard.down(code);
  await passes(page, 3);
  await page.keyboard.up(code);
  await passes(page, 3);
}

// The canvas as RGBA bytes.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
}

// A PNG decoded by the same browser, as RGBA bytes.
async function pngPixels(page, file) {
  const data = `data:image/png;base64,${fs.readFileSync(file).toString('base64')}`;
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return Array.from(g.getImageData(0, 0, c.width, c.height).data);
  }, data);
}

// Pixels that differ inside a rectangle (of those `counts` takes, by pixel
// index), and the largest channel difference.
function compare(a, b, rect = { x: 0, y: 0, w: 640, h: 480 }, counts = () => true) {
  let differing = 0;
  let largest = 0;
  for (let y = rect.y; y < rect.y + rect.h; y += 1) {
    for (let x = rect.x; x < rect.x + rect.w; x += 1) {
      if (!counts(y * 640 + x)) continue;
      const i = (y * 640 + x) * 4;
      let d = 0;
      for (let c = 0; c < 3; c += 1) d = Math.max(d, Math.abs(a[i + c] - b[i + c]));
      if (d > 0) differing += 1;
      largest = Math.max(largest, d);
    }
  }
  return { differing, largest, total: rect.w * rect.h };
}

// CPU seconds used so far by the browser and every process under it.
function browserCpu(pid) {
  const parent = new Map();
  const used = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(entry), Number(fields[1]));
      used.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / 100);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [p, seconds] of used) {
    for (let q = p; q > 1; q = parent.get(q) ?? 0) {
      if (q === pid) {
        total += seconds;
        break;
      }
    }
  }
  return total;
}

// Passes run over `ms` of the page's own clock, and the main thread's busy
// time over the same span (Chromium's TaskDuration).
async function rate(page, ms) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const b0 = await busy();
  const c0 = browserCpu(browser.process().pid);
  const r = await page.evaluate((span) => new Promise((resolve) => {
    const M = window.Module;
    const p0 = M._harmoa_passes();
    const s0 = M._harmoa_sound_frames();
    const g0 = M._harmoa_sound_gaps();
    const t0 = performance.now();
    setTimeout(() => resolve({ passes: M._harmoa_passes() - p0, ms: performance.now() - t0,
      soundFrames: M._harmoa_sound_frames() - s0, gaps: M._harmoa_sound_gaps() - g0 }), span);
  }), ms);
  const b1 = await busy();
  const c1 = browserCpu(browser.process().pid);
  await cdp.detach();
  return { ...r, perSecond: (r.passes * 1000) / r.ms, share: (b1 - b0) / (r.ms / 1000), all: (c1 - c0) / (r.ms / 1000) };
}

const browser = await launch();
try {
  // ---- the game as served -------------------------------------------------
  const server = await serve(dist);
  try {
    const { page, consoleLines, ready, title } = await open(browser, server.url);
    check(await page.title() === 'ハルモア', 'the page keeps the window title ハルモア', await page.title());
    await passes(page, 10);

    const want = await pngPixels(page, path.join(shots, 'title.png'));
    const titleFrame = await canvasPixels(page);
    // Where the logo is partly transparent the two builds' SDL blend it with
    // different code (the desktop's with MMX, the web's in plain C), which
    // rounds a level or two apart; every other pixel must be the same.
    const logo = await pngPixels(page, path.join(dist, 'dat/img/board/ハルモア.png'));
    const translucent = (i) => logo[i * 4 + 3] !== 0 && logo[i * 4 + 3] !== 255;
    const exact = compare(titleFrame, want, undefined, (i) => !translucent(i)).differing;
    const edge = compare(titleFrame, want, undefined, translucent);
    const blended = edge.differing;
    const blendedLargest = edge.largest;
    check(exact === 0 && blendedLargest <= 2, 'the title frame matches the desktop build',
      `${exact} pixels differ outside the logo's translucent edge; on it ${blended} differ, by at most ${blendedLargest}`);
    if (measure) console.log(`MEASURE title vs desktop: ${exact} pixels differ off the logo's translucent edge, ${blended} on it (at most ${blendedLargest} levels)`);

    const view = await page.evaluate(() => {
      const c = document.getElementById('canvas').getBoundingClientRect();
      return { w: c.width * devicePixelRatio, h: c.height * devicePixelRatio, x: c.left, y: c.top,
        smoothing: getComputedStyle(document.getElementById('canvas')).imageRendering,
        background: getComputedStyle(document.body).backgroundColor };
    });
    check(view.w === 1280 && view.h === 960 && view.x === 0 && Math.round(view.y) === 32,
      'the picture is centred at the largest whole multiple that fits (2x in 1280x1024)', JSON.stringify(view));
    check(view.smoothing === 'pixelated' && view.background === 'rgb(0, 0, 0)', 'sharp pixels on black', JSON.stringify(view));

    // Arrows and space belong to the game: the page does not scroll.
    const prevented = await page.evaluate(() => ['ArrowDown', 'Space', 'PageDown'].map((code) => {
      const e = new KeyboardEvent('keydown', { code, key: code === 'Space' ? ' ' : code, bubbles: true, cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    }));
    check(prevented.every(Boolean), 'arrows, space and page keys do not reach the page', JSON.stringify(prevented));

    // X moves the cursor; five presses go round the menu to アーケードモード.
    await press(page, 'KeyX');
    const moved = compare(await canvasPixels(page), titleFrame);
    check(moved.differing > 0 && await page.evaluate(() => window.Module._harmoa_scene()) === 100,
      'X moves the title cursor', `${moved.differing} pixels changed`);
    for (let i = 0; i < 4; i += 1) await press(page, 'KeyX');
    const back = compare(await canvasPixels(page), titleFrame);
    check(back.differing === 0, 'four more presses bring the cursor back to アーケードモード', `${back.differing} pixels differ`);

    const r = await rate(page, 10000);
    check(Math.abs(r.perSecond * 10 - 600) <= 3, 'the title runs 600 ± 3 passes in 10 seconds',
      `${r.passes} passes in ${(r.ms / 1000).toFixed(3)} s: ${(r.perSecond * 10).toFixed(1)} per 10 s`);
    // Web Audio takes the mix as fast as it plays (44,100 frames a second),
    // and the music decoded at each flip never runs short.
    const expected = (r.ms / 1000) * 44100;
    check(r.soundFrames > expected * 0.95 && r.soundFrames < expected * 1.05 && r.gaps === 0,
      'sound plays through Web Audio with no gap in the music',
      `${r.soundFrames} frames in ${(r.ms / 1000).toFixed(3)} s, ${r.gaps} gaps`);
    if (measure) {
      console.log(`MEASURE page ready ${ready} ms, first title frame ${title} ms after opening`);
      console.log(`MEASURE title: ${r.perSecond.toFixed(2)} passes/s, main thread ${(r.share * 100).toFixed(1)}% of a core, the whole browser ${(r.all * 100).toFixed(1)}%`);
    }

    // A hidden tab pauses the game and its sound; shown again, it goes on at
    // 60 a second without running the passes it missed.
    const state = () => page.evaluate(() => ({ passes: window.Module._harmoa_passes(),
      sound: window.Module._harmoa_sound_frames(), now: performance.now(), shown: document.visibilityState }));
    const other = await browser.newPage();
    await other.bringToFront();
    await new Promise((resolve) => setTimeout(resolve, 300));
    const hidden0 = await state();
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const hidden1 = await state();
    check(hidden0.shown === 'hidden' && hidden1.passes === hidden0.passes && hidden1.sound === hidden0.sound,
      'a hidden tab pauses the game and its sound', JSON.stringify([hidden0, hidden1]));
    await page.bringToFront();
    await other.close();
    await page.waitForFunction(() => document.visibilityState === 'visible');
    const shown0 = await state();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const shown1 = await state();
    const resumed = ((shown1.passes - shown0.passes) * 1000) / (shown1.now - shown0.now);
    check(Math.abs(resumed - 60) <= 3 && shown1.sound > shown0.sound, 'shown again, it goes on at 60 passes a second',
      `${resumed.toFixed(1)} passes a second`);

    // Alt+Enter puts the picture's frame in fullscreen and back.
    const alt = async () => {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      await passes(page, 10);
      return page.evaluate(() => (document.fullscreenElement ? document.fullscreenElement.id : ''));
    };
    const full = await alt();
    const windowed = await alt();
    check(full === 'frame' && windowed === '' && await page.evaluate(() => window.Module._harmoa_scene()) === 100,
      'Alt+Enter toggles the browser\'s fullscreen on the picture', `${full || 'none'}, then ${windowed || 'none'}`);

    // Z on アーケードモード: the first battle's board.
    await press(page, 'KeyZ');
    await waitFor(page, () => window.Module._harmoa_scene() === 220);
    await passes(page, 30);
    const board = await canvasPixels(page);
    const battleShot = await pngPixels(page, path.join(shots, 'battle.png'));
    // The backdrop above the hit points and the floor between the dice and
    // the message window are the same on every battle's board, and opaque.
    const top = compare(board, battleShot, { x: 0, y: 0, w: 640, h: 14 });
    const floor = compare(board, battleShot, { x: 0, y: 275, w: 640, h: 30 });
    check(top.differing + floor.differing === 0, 'Z on アーケードモード reaches the first battle board',
      `${top.differing + floor.differing} of ${top.total + floor.total} pixels of the board's backdrop differ from the desktop's`);
    if (measure) {
      const b = await rate(page, 10000);
      console.log(`MEASURE battle: ${b.perSecond.toFixed(2)} passes/s, main thread ${(b.share * 100).toFixed(1)}% of a core, the whole browser ${(b.all * 100).toFixed(1)}%`);
    }

    // Escape ends the game; the page says so and starts it again.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('panel').hidden, { timeout: 10000 });
    const ended = await page.evaluate(() => ({ text: document.getElementById('message').textContent,
      button: !document.getElementById('again').hidden }));
    check(ended.text.includes('the game has ended') && ended.button, 'Escape ends the game and the page offers to start again',
      JSON.stringify(ended));
    const before = await page.evaluate(() => window.Module._harmoa_passes());
    await page.click('#again');
    await waitFor(page, () => window.Module._harmoa_scene() === 100);
    await passes(page, 10);
    const again = compare(await canvasPixels(page), titleFrame);
    check(again.differing === 0 && await page.evaluate(() => window.Module._harmoa_passes()) > before,
      'start again shows the title again', `${again.differing} pixels differ`);

    // ゲーム終了 (the fifth entry) ends it the same way.
    for (let i = 0; i < 4; i += 1) await press(page, 'KeyX');
    await page.keyboard.press('KeyZ');
    await page.waitForFunction(() => !document.getElementById('panel').hidden, { timeout: 10000 });
    check((await page.evaluate(() => document.getElementById('message').textContent)).includes('the game has ended'),
      'ゲーム終了 ends the game and the page says so');

    const errors = consoleLines.filter((l) => /harmoa: |pageerror|Aborted|exception/i.test(l));
    check(errors.length === 0, 'the game writes no error to the console', errors.join(' | '));
    await page.close();
  } finally {
    server.stop();
  }

  // ---- a data file missing from the served tree ---------------------------
  const missing = 'dat/se/サイコロ.wav';
  const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'harmoa-web-'));
  try {
    fs.cpSync(dist, broken, { recursive: true });
    fs.rmSync(path.join(broken, missing));
    const server2 = await serve(broken);
    try {
      const { page, consoleLines } = await open(browser, server2.url);
      await press(page, 'KeyZ');
      await waitFor(page, () => window.Module._harmoa_scene() === 220);
      // The battle goes on: both sides' dice are rolled with the sound missing.
      await passes(page, 120);
      const named = consoleLines.filter((l) => l.includes('サイコロ.wav'));
      check(named.length === 1, 'a missing sound is named once on the console', named.join(' | '));
      check(await page.evaluate(() => window.Module._harmoa_scene()) === 220, 'and the game plays on into the battle');
      await page.close();
    } finally {
      server2.stop();
    }
  } finally {
    fs.rmSync(broken, { recursive: true, force: true });
  }
} finally {
  await browser.close();
}

console.log(failures === 0 ? 'browser tests: all passed' : `browser tests: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
