// The page and a desktop game playing each other through harmoa-relay, on
// 127.0.0.1: the relay serves the page (harmoa-relay --web), the page in
// Debian's Chromium, headless, makes a room from its 「オンライン対戦」 panel,
// and a desktop game (SDL's dummy drivers) joins it by the code the panel
// shows. Each side plays its keys from the committed online scripts. Run by
// tests/web/test:
//   node online_tests.mjs DIST_WEB RELAY ONLINE_SCRIPTED REPLAYS DAT
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch } from './chromium.mjs';

const [dist, relayBin, scripted, replays, dat] = process.argv.slice(2, 7).map((p) => path.resolve(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'harmoa-online-'));
fs.mkdirSync(path.join(work, 'run'));
fs.symlinkSync(path.resolve(dat), path.join(work, 'dat'));
const children = [];
let failures = 0;

function check(ok, what, detail = '') {
  console.log(`${ok ? 'PASS' : 'FAIL'}: ${what}${detail ? ` (${detail})` : ''}`);
  if (!ok) failures += 1;
  return ok;
}

// A child under `timeout`, its output kept; resolves with its first line
// that matches `pattern` (or null when it ends first or `ms` pass).
function start(cmd, args, opts = {}) {
  const child = spawn('timeout', [String(opts.limit || 240), cmd, ...args],
    { cwd: opts.cwd, env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
  const c = { child, out: '', err: '', code: null };
  child.stdout.on('data', (d) => { c.out += d; });
  child.stderr.on('data', (d) => { c.err += d; });
  c.done = new Promise((resolve) => child.on('exit', (code) => { c.code = code; resolve(code); }));
  children.push(c);
  return c;
}
async function until(fn, ms, step = 100) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = fn();
    if (v) return v;
    await new Promise((r) => setTimeout(r, step));
  }
  return null;
}
const syncs = (text) => text.split('\n').filter((l) => l.startsWith('sync '));
const framesOf = (text) => Number((text.match(/^frames (\d+)/m) || [])[1]);


// The page, opened from the relay, making a room from its panel with the
// host's script as its keys; resolves with the page and the room's code.
async function pageMakesRoom(browser, port) {
  const page = await browser.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push(`pageerror: ${e.message}`));
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('click or press a key'),
    { timeout: 60000 });
  const script = fs.readFileSync(path.join(replays, 'online_host.replay'), 'utf8');
  await page.evaluate((text) => {
    window.Module.FS.writeFile('/harmoa/keys.replay', text);
    window.Module.harmoaTestArgs = ['--keys', '/harmoa/keys.replay'];
  }, script);
  await page.click('#create');
  const handle = await page.waitForFunction(() => {
    const m = document.getElementById('status').textContent.match(/部屋のコード：([A-Z2-9]{6})/);
    return m && m[1];
  }, { timeout: 20000 });
  const code = await handle.jsonValue();
  const share = await page.evaluate(() => document.getElementById('share').textContent);
  check(share.includes(`?room=${code}`), 'the panel shows a link that joins the room', share);
  return { page, code, lines };
}

function desktopJoins(port, code, record) {
  return start(scripted, [path.join(replays, 'online_guest.replay'), '--relay', `127.0.0.1:${port}`, code,
    '--record', record, '--verbose'], { cwd: path.join(work, 'run'), limit: 200 });
}

async function main() {
  const relay = start(relayBin, ['--port', '0', '--bind', '127.0.0.1', '--web', dist], { limit: 400 });
  const port = Number((await until(() => relay.out.match(/^relay port (\d+)$/m), 10000) || [])[1]);
  if (!check(port > 0, 'the relay serves the page', relay.err.trim())) return;
  const browser = await launch();
  try {
    // A whole game: the page makes the room and plays 1P, the desktop joins.
    {
      const { page, code, lines } = await pageMakesRoom(browser, port);
      const desktopRecord = path.join(work, 'desktop.replay');
      const desktop = desktopJoins(port, code, desktopRecord);
      await desktop.done;
      check(desktop.code === 0, 'the desktop played the whole game through the relay', `status ${desktop.code}: ${desktop.err.trim().split('\n').slice(-3).join(' | ')}`);
      await page.waitForFunction(() => !!window.Module.harmoaRecord && document.getElementById('record').href.startsWith('blob:'),
        { timeout: 30000 });
      const pageText = await page.evaluate(() => new TextDecoder().decode(window.Module.FS.readFile(window.Module.harmoaRecord)));
      const pageRecord = path.join(work, 'page.replay');
      fs.writeFileSync(pageRecord, pageText);
      const desktopText = fs.existsSync(desktopRecord) ? fs.readFileSync(desktopRecord, 'utf8') : '';
      const want = framesOf(fs.readFileSync(path.join(replays, 'online_host.replay'), 'utf8'));
      check(framesOf(pageText) === want && framesOf(desktopText) === want, 'both games ran the script\'s frames',
        `page ${framesOf(pageText)}, desktop ${framesOf(desktopText)}, script ${want}`);
      const a = syncs(pageText), b = syncs(desktopText);
      const firstDiff = a.findIndex((l, i) => l !== b[i]);
      check(a.length === want && a.length === b.length && firstDiff < 0, 'every frame\'s digest is the same on the page and the desktop',
        `${a.length} and ${b.length} frames${firstDiff >= 0 ? `, first differs: ${a[firstDiff]} / ${b[firstDiff]}` : ''}`);
      check(!/online play ended/.test(desktop.err), 'the session lasted the whole game');
      for (const [who, file] of [['page', pageRecord], ['desktop', desktopRecord]]) {
        const r = spawnSync('timeout', ['120', scripted, '-', '--replay', file],
          { cwd: path.join(work, 'run'), env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8' });
        check(r.status === 0, `the ${who}'s session record plays back offline to its own digests`, (r.stdout || '').trim());
      }
      check(!lines.some((l) => l.startsWith('pageerror')), 'the page raised no error', lines.filter((l) => l.startsWith('pageerror')).join(' | '));
      await page.close();
    }
    // The page hidden in the battle for longer than a silent peer is
    // waited for: the browser holds its game, the desktop's waits with it
    // (the page said it is away) and both go on once it shows. Then the
    // page closed: the desktop plays on alone, saying so.
    {
      const { page, code } = await pageMakesRoom(browser, port);
      const desktop = desktopJoins(port, code, path.join(work, 'cut.replay'));
      await page.waitForFunction(() => window.Module._harmoa_scene() === 340 && window.Module._harmoa_online_frames() > 0,
        { timeout: 90000, polling: 200 });
      const other = await browser.newPage();
      await other.bringToFront();
      const away = 20000;
      await new Promise((r) => setTimeout(r, away));
      const held = await page.evaluate(() => ({ shown: document.visibilityState, frames: window.Module._harmoa_online_frames() }));
      await page.bringToFront();
      await other.close();
      await page.waitForFunction((f) => window.Module._harmoa_online_frames() > f + 120, { timeout: 20000 }, held.frames);
      check(held.shown === 'hidden' && !/online play ended/.test(desktop.err) &&
        await page.evaluate(() => window.Module._harmoa_online() === 1),
      `a page hidden for ${away / 1000} s is waited for, and both games go on once it shows`,
      `${held.shown}; ${desktop.err.trim().split('\n').slice(-1)}`);
      await page.close();
      const said = await until(() => /online play ended: [^\n]*/.exec(desktop.err), 20000);
      check(!!said, 'the desktop noticed the page had gone', said ? said[0] : desktop.err.trim().split('\n').slice(-2).join(' | '));
      await new Promise((r) => setTimeout(r, 2000));
      check(desktop.code === null, 'the desktop plays on alone after the page closed');
      desktop.child.kill('SIGTERM');
      await desktop.done;
      // The desktop's game stood still while the page was away.
      const longest = Number((desktop.out.match(/longest wait (\d+) ms/) || [])[1]);
      check(longest >= away - 3000, 'the desktop waited for the hidden page', `longest wait ${longest} ms`);
    }
    check(!/code [A-Z2-9]{6}/.test(relay.err), 'the relay\'s log keeps no room\'s code');
  } finally {
    await browser.close();
  }
}

try {
  await main();
} catch (e) {
  check(false, 'the online tests ran', e.stack || String(e));
} finally {
  for (const c of children) if (c.code === null) c.child.kill('SIGTERM');
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures ? `${failures} online check(s) failed` : 'all online checks passed');
process.exit(failures ? 1 : 0);
