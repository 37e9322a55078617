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
