#!/usr/bin/env node
// Runs the browser tests: every tests/e2e/*.e2e.mjs (or those whose file name contains one of
// the command-line arguments) in Debian's Chromium, headless, against quillmere-bridge started
// on a fresh temporary data folder per test file.
//   BRIDGE_EXE   the bridge (default: build/quillmere-bridge)
//   CHROMIUM     the browser (default: /usr/bin/chromium); never downloaded
//   E2E_JOBS     how many test files run at once (default: half the cores, 2 to 4)
// Prints one line per test and closes with "N passed, N failed" (", N skipped" when some were);
// exits non-zero when a test failed or no test was found.
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { Skip, makeInvoke, pageStarted, recordCalls, startBridge, takeRegistered } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const { chromium } = await import(pathToFileURL(path.join(root, 'ui/node_modules/playwright-core/index.mjs')).href);

const chromiumExe = process.env.CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
// Guards against a hang, not a measure of speed.
const TEST_LIMIT_MS = 300_000;
// The longest wait of a step for its state (Playwright's own default is 30 s): bounds a hang only.
const STEP_LIMIT_MS = 60_000;

function withLimit(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no end after ${ms / 1000} s`)), ms); });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

const filters = process.argv.slice(2);
const files = readdirSync(here)
  .filter((f) => f.endsWith('.e2e.mjs'))
  .filter((f) => filters.length === 0 || filters.some((x) => f.includes(x)))
  .sort();

// Test files run side by side, each on its own bridge and data folder (the tests of one file run
// in turn: they share that bridge). E2E_JOBS sets how many at once.
const cores = availableParallelism();
const jobs = Math.max(1, Number(process.env.E2E_JOBS) || Math.min(4, Math.max(2, Math.floor(cores / 2))));

// Every file is imported first, in order, so that each test is counted with its own file.
const suites = [];
for (const file of files) {
  takeRegistered();
  await import(pathToFileURL(path.join(here, file)).href);
  suites.push({ file, tests: takeRegistered() });
}

let passed = 0, failed = 0, skipped = 0;
const browser = await chromium.launch({ executablePath: chromiumExe, headless: true, args: CHROMIUM_FLAGS });

async function runFile({ file, tests }) {
  const began = Date.now();
  const bridge = startBridge();
  let where;
  try {
    where = await bridge.ready;
  } catch (e) {
    console.log(`FAIL ${file}: ${e.message}`);
    failed += tests.length || 1;
    await bridge.stop();
    return;
  }
  for (const t of tests) {
    const label = `${file} › ${t.name}`;
    const context = await browser.newContext();
    context.setDefaultTimeout(STEP_LIMIT_MS);
    const page = await context.newPage();
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    const calls = recordCalls(page);
    try {
      await page.goto(where.baseUrl);
      // A test that acts before the page's own start-up is done races it: a book built before
      // the start-up answer gets its rent synchronised while it is still being written, a form
      // filled before the synchronisation ends is reloaded under the test's hands.
      await pageStarted(page, calls);
      const ctx = {
        page, baseUrl: where.baseUrl, port: where.port, dataDir: bridge.dataDir, calls,
        invoke: makeInvoke(page),
        skip: (reason) => { throw new Skip(reason); },
      };
      await withLimit(Promise.resolve().then(() => t.fn(ctx)), TEST_LIMIT_MS, label);
      passed++;
      console.log(`ok   ${label}`);
    } catch (e) {
      if (e instanceof Skip) {
        skipped++;
        console.log(`skip ${label}: ${e.message}`);
      } else {
        failed++;
        // One write per failure, so that the report of a file is not cut by another's lines.
        const lines = [`FAIL ${label}`, `  ${String(e?.stack ?? e).split('\n').join('\n  ')}`];
        if (pageErrors.length) lines.push(`  page errors: ${pageErrors.join(' | ')}`);
        if (bridge.stderr()) lines.push(`  bridge stderr: ${bridge.stderr()}`);
        // What the page showed when it failed, so that a failure seen only in a log can be read.
        const shown = await page.evaluate(() => document.body?.innerText ?? '').catch(() => '');
        if (shown) lines.push(`  page text: ${shown.replace(/\s+/g, ' ').slice(0, 1500)}`);
        console.log(lines.join('\n'));
      }
    } finally {
      await context.close();
    }
  }
  await bridge.stop();
  console.log(`---- ${file}: ${tests.length} tests, ${((Date.now() - began) / 1000).toFixed(0)} s`);
}

try {
  // The longest files first, so that the last to start are short ones.
  const queue = [...suites].sort((a, b) => b.tests.length - a.tests.length);
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) await runFile(next);
  };
  await Promise.all(Array.from({ length: Math.min(jobs, queue.length || 1) }, worker));
} finally {
  await browser.close();
}

const none = passed + failed + skipped === 0;
if (none) console.log('no test ran');
console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed > 0 || none ? 1 : 0);
