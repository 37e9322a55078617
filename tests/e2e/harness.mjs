// Registration API of the browser tests. A test file (tests/e2e/*.e2e.mjs) imports `test` and
// registers its cases; run.mjs runs them in a real Chromium against quillmere-bridge.
//
//   import assert from 'node:assert/strict';
//   import { test } from './harness.mjs';
//
//   test('lists nothing at first', async ({ page, invoke, baseUrl }) => {
//     const r = await invoke('list_owners', {});
//     assert.equal(r.status, 200);
//     assert.deepEqual(r.json, []);
//   });
//
// Every test gets a fresh browser context (empty local storage) with the page already loaded
// from the bridge. The tests of one file share one bridge and one fresh data folder, and run in
// the order they are registered; each file has a bridge of its own.
//
// The context passed to a test:
//   page      the Playwright page, loaded at baseUrl
//   baseUrl   "http://127.0.0.1:PORT/"
//   port      the bridge's port
//   dataDir   the bridge's QUILLMERE_DATA_DIR
//   invoke(name, args = {}, { body } = {})
//             calls POST /invoke/<name> from inside the page, exactly as the user interface does;
//             `body` replaces the JSON text of `args` (to send text that is not JSON). Resolves
//             with { status, contentType, text, json } (json: the parsed answer when status is 200)
//   skip(reason)  ends the test as skipped

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const bridgeExe = process.env.BRIDGE_EXE || path.join(root, 'build/quillmere-bridge');
// Guards against a hang, not a measure of speed.
const STARTUP_LIMIT_MS = 60_000;

const registered = [];

export function test(name, fn) {
  if (typeof name !== 'string' || typeof fn !== 'function') throw new Error('test(name, fn)');
  registered.push({ name, fn });
}

export class Skip extends Error {
  constructor(reason) {
    super(reason);
    this.name = 'Skip';
  }
}

// Starts the bridge on a fresh data folder (or on `dataDir`, which is then kept), once
// `prepare(dataDir)` has set it up. `ready` resolves with { baseUrl, port }.
export function startBridge(prepare, { dataDir: given, exe = bridgeExe } = {}) {
  const dataDir = given ?? mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-'));
  if (prepare) prepare(dataDir);
  const child = spawn(exe, ['--port', '0'], {
    env: { ...process.env, QUILLMERE_DATA_DIR: dataDir },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const ready = new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the bridge did not start:\n${stderr}`)), STARTUP_LIMIT_MS);
    child.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl < 0) return;
      const m = /^LISTENING (http:\/\/127\.0\.0\.1:(\d+)\/)$/.exec(out.slice(0, nl));
      clearTimeout(timer);
      if (m) resolve({ baseUrl: m[1], port: Number(m[2]) });
      else reject(new Error(`unexpected first line from the bridge: ${out.slice(0, nl)}`));
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the bridge ended (${signal ?? code}):\n${stderr}`));
    });
    child.on('error', (e) => { clearTimeout(timer); reject(e); });
  });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
      child.kill('SIGTERM');
      const r = await exited;
      if (r.code !== 0) console.log(`  (the bridge stopped with ${r.signal ?? r.code})`);
    }
    if (!given) rmSync(dataDir, { recursive: true, force: true });
  };
  // Ends the bridge as a crash would: no clean close, nothing left to it.
  const kill = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGKILL');
    await exited;
  };
  return { ready, stop, kill, dataDir, stderr: () => stderr };
}

// A bridge of a test's own, on a data folder that `prepare(dataDir)` sets up before the start
// (the shared bridge of a file starts on an empty one); stopped and removed after `fn`.
export async function withBridge(prepare, fn) {
  const bridge = startBridge(prepare);
  try {
    const { baseUrl } = await bridge.ready;
    await fn(baseUrl, bridge.dataDir);
  } finally {
    await bridge.stop();
  }
}

// Used by run.mjs: the tests registered since the last call.
export function takeRegistered() {
  return registered.splice(0, registered.length);
}

export function makeInvoke(page) {
  return async (name, args = {}, { body } = {}) => {
    const text = body ?? JSON.stringify(args);
    return page.evaluate(
      async ([n, b]) => {
        // Encoded, so that a name with a blank reaches the core as written.
        const r = await fetch('/invoke/' + encodeURIComponent(n), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: b,
        });
        const t = await r.text();
        let json;
        if (r.status === 200) json = t === '' ? null : JSON.parse(t);
        return { status: r.status, contentType: r.headers.get('content-type'), text: t, json };
      },
      [name, text],
    );
  };
}

// Script errors and console errors of the page (failed resource loads aside), collected as texts.
export function watchConsole(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) problems.push(m.text());
  });
  return problems;
}

export const shotDir = process.env.SCREENSHOT_DIR || path.join(tmpdir(), 'quillmere-e2e-screenshots');

// Switches the page to the light or the dark theme and waits until the colour transitions that
// the switch started have ended: a colour read or drawn before then is one of the way between.
export async function colorScheme(page, scheme) {
  await page.emulateMedia({ colorScheme: scheme });
  // Asking for the animations brings the styles up to date first, so the transitions of the
  // switch are among them. Only transitions end: an endless animation (a spinner) is left alone.
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a instanceof CSSTransition)
    .map((a) => a.finished.catch(() => {}))));
}

// A full-page screenshot in the light and in the dark theme ("<name>-light.png", "<name>-dark.png"),
// each taken once the colour transitions of the theme change have ended.
export async function bothThemes(page, name) {
  mkdirSync(shotDir, { recursive: true });
  for (const scheme of ['light', 'dark']) {
    await colorScheme(page, scheme);
    const file = path.join(shotDir, `${name}-${scheme}.png`);
    await page.screenshot({ path: file, fullPage: true });
    console.log(`  screenshot ${file}`);
  }
  await colorScheme(page, 'light');
}

// A new organization "Agence Sud" (Benin, XOF, SYSCOHADA) in the language given, its usage profile
// confirmed; answers the core's date of today.
export async function startBooks(invoke, locale, usageProfile) {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile } });
  return ok(invoke, 'current_date', {});
}

// Calls a command that must succeed and answers its parsed value.
export async function ok(invoke, name, args) {
  const r = await invoke(name, args);
  assert.equal(r.status, 200, `${name}: ${r.text}`);
  return r.json;
}

// Waits until `check()` answers a truthy value and answers it. The deadline only bounds a hang:
// a test waits for the state it checks, never for a moment.
export async function until(check, what = 'the awaited state', ms = 60_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not reached within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Waits for the end of the page's start-up rent synchronisation, which the page marks on its root
// element once per load.
export async function rentSynced(page) {
  await page.waitForFunction(() => document.documentElement.dataset.rentSynced, null, { timeout: 60_000 });
}

// Records the commands the page calls, from before it loads, so that a test can wait for the
// answer of one of the page's own calls (its start-up calls among them) before it acts on what
// that call changes. `answered(name, n)` waits until `n` answers of `name` have come back;
// `firstStart()` gives the first start-up answer (`bootstrap`), read, or null.
export function recordCalls(page) {
  const seen = [];
  let firstStart = null;
  page.on('response', (r) => {
    const m = /\/invoke\/([^/?]+)$/.exec(new URL(r.url()).pathname);
    if (!m) return;
    const name = decodeURIComponent(m[1]);
    if (name === 'bootstrap' && !firstStart) firstStart = r.status() === 200 ? r.json().catch(() => null) : Promise.resolve(null);
    seen.push(name);
  });
  const count = (name) => seen.filter((n) => n === name).length;
  return {
    count,
    answered: (name, n = 1) => until(() => count(name) >= n, `the page's call ${name}`),
    firstStart: () => firstStart ?? Promise.resolve(null),
  };
}

// Waits for what the page's load starts by itself: its start-up answer and, when that found an
// open book, the rent synchronisation it starts (which writes rent and reloads what shows it).
// A test acts on the page only once these are done.
export async function pageStarted(page, calls) {
  await calls.answered('bootstrap');
  const start = await calls.firstStart();
  if (start?.organization && !start.security?.locked) await rentSynced(page);
}
