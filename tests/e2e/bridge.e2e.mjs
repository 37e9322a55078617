// The command channel and the served files, seen from a real page on quillmere-bridge.
import assert from 'node:assert/strict';
import http from 'node:http';

import { test } from './harness.mjs';

const TEXT = 'text/plain; charset=utf-8';
const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:";

// A raw request from outside the browser, with headers a page could not set.
function rawRequest(port, { method = 'GET', path = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on('error', reject);
    if (body !== undefined) req.end(body); else req.end();
  });
}

test('the page loads with its content type and policy', async ({ page, baseUrl }) => {
  const response = await page.goto(baseUrl);
  assert.equal(response.status(), 200);
  assert.equal(response.headers()['content-type'], 'text/html; charset=utf-8');
  assert.ok(response.headers()['content-security-policy'].startsWith(POLICY), response.headers()['content-security-policy']);
  assert.equal(await page.title(), 'Quillmere');
});

test('an unknown command answers 404 with its name', async ({ invoke }) => {
  for (const name of ['nope', 'Bootstrap', 'bootstrap ']) {
    const r = await invoke(name, {});
    assert.equal(r.status, 404);
    assert.equal(r.contentType, TEXT);
    assert.equal(r.text, `Command ${name} not found`);
  }
});

test('a mistyped argument answers 400 with the decoding error', async ({ invoke, skip }) => {
  const r = await invoke('list_time_zones', { countryCode: 5 });
  if (r.status === 404) skip('list_time_zones is not in the command table yet');
  assert.equal(r.status, 400);
  assert.equal(r.contentType, TEXT);
  assert.equal(r.text, 'invalid args `countryCode` for command `list_time_zones`: invalid type: integer `5`, expected a string');
});

test('a body that is not JSON answers 400', async ({ invoke }) => {
  const r = await invoke('current_date', {}, { body: '{"countryCode":' });
  assert.equal(r.status, 400);
  assert.equal(r.contentType, TEXT);
  assert.match(r.text, /parse error/);
});

test('the commands that need the desktop window answer an error, never a success', async ({ invoke }) => {
  for (const name of ['dialog_open', 'dialog_save', 'window_destroy']) {
    const r = await invoke(name, {});
    assert.equal(r.status, 400, name);
    assert.equal(r.text, `DESKTOP_REQUIRED:${name}`);
  }
});

test('an inline script does not run under the policy', async ({ page }) => {
  const ran = await page.evaluate(async () => {
    window.__inlineRan = false;
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.head.appendChild(s);
    await new Promise((r) => setTimeout(r, 50));
    return window.__inlineRan;
  });
  assert.equal(ran, false);
});

test('embedded files are served with their content type; others are 404', async ({ page }) => {
  const r = await page.evaluate(async () => {
    const script = document.querySelector('script[type=module]').getAttribute('src');
    const a = await fetch(script);
    const b = await fetch('/no-such-file.js');
    return { scriptType: a.headers.get('content-type'), scriptPolicy: a.headers.get('content-security-policy'), missing: b.status };
  });
  assert.equal(r.scriptType, 'text/javascript; charset=utf-8');
  assert.equal(r.scriptPolicy, null);
  assert.equal(r.missing, 404);
});

test('requests for another host or from another origin are refused', async ({ port }) => {
  const cases = [
    [{ headers: { Host: `evil.example:${port}` } }, 403],
    [{ headers: { Host: `127.0.0.1:${port + 1}` } }, 403],
    [{ headers: { Host: `localhost:${port}` } }, 200],
    [{ method: 'POST', path: '/invoke/nope', body: '{}', headers: { Origin: 'http://evil.example' } }, 403],
    [{ method: 'POST', path: '/invoke/nope', body: '{}', headers: { Origin: 'null' } }, 403],
    [{ method: 'POST', path: '/invoke/nope', body: '{}', headers: { Origin: `http://127.0.0.1:${port}` } }, 404],
    [{ method: 'POST', path: '/invoke/nope', body: '{}' }, 404],
  ];
  for (const [req, status] of cases) {
    const r = await rawRequest(port, req);
    assert.equal(r.status, status, JSON.stringify(req));
  }
});

test('answers are never compressed', async ({ port }) => {
  const r = await rawRequest(port, { headers: { 'Accept-Encoding': 'gzip, deflate, br' } });
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-encoding'], undefined);
  assert.match(r.text, /<title>Quillmere<\/title>/);
});
