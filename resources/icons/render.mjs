// Renders the icon drawings to PNG with the system Chromium (no network, transparent background).
// Run from the repository root after `npm install` in ui/:  node resources/icons/render.mjs
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { crc32 } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const require = createRequire(join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

const jobs = [
  { svg: join(here, 'app-icon.svg'), out: join(root, 'ui', 'public', 'app-icon.png'), size: 256 },
  { svg: join(here, 'quillmere.svg'), out: join(here, 'quillmere.png'), size: 256 },
  { svg: join(here, 'quillmere.svg'), out: join(here, 'quillmere-32.png'), size: 32 },
];

// Chromium writes a bare RGBA PNG; the icon also declares sRGB and carries a small EXIF block
// (an empty big-endian TIFF directory), placed right after the header as the format asks.
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}
function withColourChunks(png) {
  const parts = [png.subarray(0, 8)];
  let at = 8;
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const whole = png.subarray(at, at + 12 + length);
    if (!['sRGB', 'gAMA', 'cHRM', 'iCCP', 'eXIf'].includes(type)) parts.push(whole);
    if (type === 'IHDR') {
      parts.push(chunk('sRGB', Buffer.from([0])));
      parts.push(chunk('eXIf', Buffer.from([0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0])));
    }
    at += 12 + length;
  }
  return Buffer.concat(parts);
}

const profile = mkdtempSync(join(tmpdir(), 'qm-icons-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  for (const job of jobs) {
    const page = await browser.newPage();
    await page.setViewportSize({ width: job.size, height: job.size });
    const svg = readFileSync(job.svg, 'utf8')
      .replace(/width="256" height="256"/, `width="${job.size}" height="${job.size}"`);
    await page.setContent(`<!doctype html><html><body style="margin:0;background:transparent">${svg}</body></html>`);
    const png = await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: job.size, height: job.size } });
    writeFileSync(job.out, withColourChunks(png));
    await page.close();
    console.log(`${job.out} (${job.size}x${job.size})`);
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
