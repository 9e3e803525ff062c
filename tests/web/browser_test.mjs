// The web build in a real browser: headless Chromium loads the page from a local
// server with ?autostart and the test checks what a viewer would meet: no errors, the
// sound running, the letters scene on screen pixel for pixel as the capture tool draws
// it, a key ending the show with the page saying so, and "watch again" starting it
// again. It prints the figures of the build: download size, time to the first frame,
// passes a second and the browser's processor use over 30 s of the tunnel.
//
// Usage: node tests/web/browser_test.mjs SITE_DIR CAPTURE_BINARY DATA_PARENT_DIR
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { Browser } from './chromium.mjs';
import { decodePng } from './png.mjs';
import { serve } from '../../tools/web/serve.mjs';

const [site, capture, dataParent] = process.argv.slice(2);
if (!site || !capture || !dataParent) {
  console.error('usage: node browser_test.mjs SITE_DIR CAPTURE_BINARY DATA_PARENT_DIR');
  process.exit(2);
}

// Scene timing of the show, in seconds of music: the seventh letter comes at 9.6 s and
// the letters stand still until the tunnel (code 15) at 15.36 s, which runs to 53.76 s.
const kLettersStill = [10.5, 14.5];
const kTunnelFrom = 16.5;
const kMeasureSeconds = 30;
const kWidth = 320, kHeight = 200;
// A viewport of exactly 5 x 6 screen pixels per frame pixel at 4:3.
const kViewport = { width: 1600, height: 1200 };

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok: ${what}`);
  } else {
    failed++;
    console.log(`FAILED: ${what}${detail ? '\n  ' + detail : ''}`);
  }
  return ok;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function siteSize() {
  let raw = 0, gzip = 0;
  for (const name of readdirSync(site)) {
    const file = path.join(site, name);
    if (!statSync(file).isFile()) continue;
    const bytes = readFileSync(file);
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzip };
}

// The capture tool's frame of the letters scene (one shown while code 8 is in force).
function capturedLettersFrame(work) {
  const out = path.join(work, 'capture');
  const result = spawnSync(capture, ['--quiet', '--duration', '14', '--output', out], { cwd: dataParent, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`the capture tool failed: ${result.stderr}`);
  const rows = readFileSync(path.join(out, 'frames.csv'), 'utf8').trim().split('\n').slice(1).map((l) => l.split(','));
  const row = rows.find((r) => r[2] === '8');
  if (!row) throw new Error('the capture has no frame of code 8');
  return decodePng(readFileSync(path.join(out, `frame-${String(row[0]).padStart(6, '0')}.png`)));
}

// Every screen pixel of the canvas against the frame pixel it shows.
function compareScreen(screen, frame) {
  const scaleX = screen.width / kWidth, scaleY = screen.height / kHeight;
  let different = 0, first = null;
  for (let y = 0; y < screen.height; y++) {
    for (let x = 0; x < screen.width; x++) {
      const s = 3 * (y * screen.width + x);
      const f = 3 * (Math.floor(y / scaleY) * kWidth + Math.floor(x / scaleX));
      if (screen.rgb[s] !== frame.rgb[f] || screen.rgb[s + 1] !== frame.rgb[f + 1] || screen.rgb[s + 2] !== frame.rgb[f + 2]) {
        different++;
        if (!first) first = `(${x}, ${y}): ${screen.rgb.subarray(s, s + 3).join(' ')} for ${frame.rgb.subarray(f, f + 3).join(' ')}`;
      }
    }
  }
  return { different, first };
}

const work = mkdtempSync(path.join(os.tmpdir(), 'vantrelle-web-browser-'));
const server = await serve(site, 0);
const url = `http://127.0.0.1:${server.address().port}/?autostart`;
let browser = null;
const figures = {};
try {
  const size = siteSize();
  figures.download = `${(size.raw / 1048576).toFixed(2)} MiB raw, ${(size.gzip / 1048576).toFixed(2)} MiB gzip`;
  const letters = capturedLettersFrame(work);

  browser = await Browser.launch(kViewport);
  const page = await browser.newPage();
  await page.open(url, kViewport);
  const heard = async () => (await page.evaluate('vantrelle.stats ? vantrelle.stats.heardFrames / 48000 : -1'));

  await page.until('vantrelle.state === "playing" && vantrelle.firstFrameAt !== null', 60, 'the first frame');
  figures.firstFrame = `${(await page.evaluate('vantrelle.firstFrameAt - vantrelle.startedAt')).toFixed(0)} ms`;
  check(await page.evaluate('vantrelle.audioContext !== null && vantrelle.audioContext.state === "running"'),
        'the audio context is running');

  await page.until(`vantrelle.stats.heardFrames / 48000 >= ${kLettersStill[0]}`, 60, 'the letters scene');
  const shot = decodePng(await page.screenshot());
  const heardAfterShot = await heard();
  if (check(heardAfterShot < kLettersStill[1], 'the screenshot was taken while the letters stand still',
            `music at ${heardAfterShot.toFixed(2)} s`)) {
    const { different, first } = compareScreen(shot, letters);
    check(shot.width === kViewport.width && shot.height === kViewport.height && different === 0,
          'the canvas shows the captured letters frame pixel for pixel',
          `${shot.width} x ${shot.height}, ${different} screen pixels differ, first ${first}`);
  }

  await page.until(`vantrelle.stats.heardFrames / 48000 >= ${kTunnelFrom}`, 60, 'the tunnel');
  const passesBefore = await page.evaluate('vantrelle.stats.passes');
  const cpuBefore = browser.cpuSeconds();
  const began = Date.now();
  await sleep(kMeasureSeconds * 1000);
  const seconds = (Date.now() - began) / 1000;
  const passes = (await page.evaluate('vantrelle.stats.passes')) - passesBefore;
  const cpu = browser.cpuSeconds() - cpuBefore;
  figures.passesPerSecond = (passes / seconds).toFixed(1);
  figures.browserCpu = `${((100 * cpu) / seconds).toFixed(0)} % of one core (all of the browser's processes)`;
  check(passes / seconds > 60 && passes / seconds < 72, 'the tunnel runs at 70 passes a second',
        `${(passes / seconds).toFixed(1)} passes a second`);
  check(await heard() < 53.0, 'the measurement stayed within the tunnel');

  await page.pressKey();
  await page.until('vantrelle.state === "ended"', 20, 'the end after a key press');
  check(await page.evaluate('vantrelle.exitCode === 0'), 'the program ended with exit code 0');
  check(await page.evaluate(`document.getElementById('message').textContent === 'The show has ended.' &&
                             !document.getElementById('notice').hidden &&
                             document.getElementById('action').textContent === 'Watch again' &&
                             !document.getElementById('action').hidden`),
        'the page says the show has ended and offers to watch again');

  await page.evaluate(`document.getElementById('action').click()`);
  await page.until('vantrelle.runs === 2 && vantrelle.state === "playing" && vantrelle.firstFrameAt !== null', 30,
                   'the second showing');
  check(true, 'watching again starts the show again');
  await page.pressKey();
  await page.until('vantrelle.state === "ended"', 20, 'the end of the second showing');

  const errors = page.console.filter((entry) => entry.type === 'error' || entry.type === 'warning');
  check(errors.length === 0 && page.exceptions.length === 0, 'no errors or warnings in the console',
        [...errors.map((e) => `${e.type}: ${e.text}`), ...page.exceptions].join('\n  '));
  check((await page.evaluate('vantrelle.errors.length')) === 0, 'the program wrote nothing to standard error',
        await page.evaluate('vantrelle.errors.join(" | ")'));
} catch (error) {
  check(false, 'the browser run', error.stack || String(error));
} finally {
  if (browser) await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}

console.log('Figures of the web build (headless Chromium on this machine):');
console.log(`  download size of ${site}: ${figures.download}`);
console.log(`  start to first frame: ${figures.firstFrame}`);
console.log(`  passes a second in the tunnel: ${figures.passesPerSecond}`);
console.log(`  browser processor use over ${kMeasureSeconds} s of the tunnel: ${figures.browserCpu}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
