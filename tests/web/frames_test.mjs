// The offline back-end built for WebAssembly, run under Node, draws the same frames as
// the native capture tool, byte for byte: every frame of the whole show, with the same
// scene code, against the native capture at its baseline vector level (the plain
// 128-bit versions every other level must match).
//
// Usage: node tests/web/frames_test.mjs CAPTURE_BINARY FRAMESUMS_JS DATA_PARENT_DIR
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { crc32, decodePng } from './png.mjs';

const [capture, framesums, dataParent] = process.argv.slice(2);
if (!capture || !framesums || !dataParent) {
  console.error('usage: node frames_test.mjs CAPTURE_BINARY FRAMESUMS_JS DATA_PARENT_DIR');
  process.exit(2);
}

const work = mkdtempSync(path.join(os.tmpdir(), 'vantrelle-web-frames-'));
let failed = 0;
let passed = 0;
function check(ok, what, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok: ${what}`);
  } else {
    failed++;
    console.log(`FAILED: ${what}${detail ? '\n  ' + detail : ''}`);
  }
}

function run(what, command, args) {
  const began = Date.now();
  const result = spawnSync(command, args, { cwd: dataParent, encoding: 'utf8', maxBuffer: 1 << 26 });
  const seconds = ((Date.now() - began) / 1000).toFixed(1);
  console.log(`${what}: exit ${result.status} in ${seconds} s`);
  if (result.status !== 0) console.log((result.stderr || '') + (result.error ? String(result.error) : ''));
  return result.status === 0;
}

function csv(file) {
  return readFileSync(file, 'utf8').trim().split('\n').slice(1).map((line) => line.split(','));
}

try {
  const native = path.join(work, 'native');
  const wasm = path.join(work, 'wasm');
  const nativeRan = run('native capture (baseline vectors)', capture, ['--quiet', '--vectors', 'baseline', '--output', native]);
  spawnSync('mkdir', ['-p', wasm]);
  const wasmRan = run('wasm offline back-end under Node', process.execPath, [framesums, wasm]);
  check(nativeRan && wasmRan, 'both programs ran the show to its end');
  if (nativeRan && wasmRan) {
    const nativeFrames = csv(path.join(native, 'frames.csv'));  // frame,seconds,code
    const wasmFrames = csv(path.join(wasm, 'frames.csv'));      // frame,code,crc32
    check(nativeFrames.length === wasmFrames.length && nativeFrames.length > 0, 'the same number of frames',
          `native ${nativeFrames.length}, wasm ${wasmFrames.length}`);
    const count = Math.min(nativeFrames.length, wasmFrames.length);
    let codeDifferences = 0;
    let pixelDifferences = 0;
    const firstDifferent = [];
    const differentCodes = new Set();
    for (let i = 0; i < count; i++) {
      if (nativeFrames[i][2] !== wasmFrames[i][1]) codeDifferences++;
      const name = `frame-${String(i).padStart(6, '0')}.png`;
      const picture = decodePng(readFileSync(path.join(native, name)));
      const sum = crc32(picture.rgb).toString(16).padStart(8, '0');
      if (sum !== wasmFrames[i][2]) {
        pixelDifferences++;
        differentCodes.add(nativeFrames[i][2]);
        if (firstDifferent.length < 5) firstDifferent.push(i);
      }
    }
    check(codeDifferences === 0, `every frame shows the same scene code (${count} frames)`, `${codeDifferences} differ`);
    check(pixelDifferences === 0, `every frame has the same pixels (${count} frames)`,
          `${pixelDifferences} differ, in scenes ${[...differentCodes].join(' ')}; the first: ${firstDifferent.join(' ')}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
