// The command channel and the served files, seen from a real page on quillmere-bridge.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { test, until } from './harness.mjs';

const TEXT = 'text/plain; charset=utf-8';
const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; frame-ancestors 'none'";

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
  assert.match(response.headers()['content-security-policy'], /; frame-ancestors 'none'(;|$)/);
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

// Sends `head` (a request's line and headers, CR LF separated, without the blank line) and an
// optional body; resolves with the status line of the answer.
function rawStatus(port, head, body = '') {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(`${head}\r\n\r\n${body}`));
    let text = '';
    socket.on('data', (d) => {
      text += d.toString('latin1');
      const nl = text.indexOf('\r\n');
      if (nl >= 0) { resolve(text.slice(0, nl)); socket.destroy(); }
    });
    socket.on('error', (e) => { if (!text) reject(e); });
    socket.on('close', () => resolve(text.split('\r\n')[0]));
  });
}

test('a request that repeats its Host or its Origin is refused', async ({ port }) => {
  const own = `127.0.0.1:${port}`;
  const post = (headers) => `POST /invoke/current_date HTTP/1.1\r\n${headers.join('\r\n')}\r\nContent-Length: 2\r\nConnection: close`;
  const cases = [
    [post([`Host: ${own}`]), 'HTTP/1.1 200 OK'],
    [post([`Host: ${own}`, `Origin: http://${own}`]), 'HTTP/1.1 200 OK'],
    [post([`Host: ${own}`, 'Host: evil.example']), 'HTTP/1.1 403 Forbidden'],
    [post([`Host: ${own}`, `Host: ${own}`]), 'HTTP/1.1 403 Forbidden'],
    [post([`Host: ${own}`, `Origin: http://${own}`, 'Origin: http://evil.example']), 'HTTP/1.1 403 Forbidden'],
  ];
  for (const [head, status] of cases) assert.equal(await rawStatus(port, head, '{}'), status, head);
});

test('a number too large for a double answers the decoder\'s usual parse error', async ({ invoke }) => {
  const r = await invoke('current_date', {}, { body: '{"x":1e400}' });
  assert.equal(r.status, 400);
  assert.match(r.text, /^\[json\.exception\.parse_error\.101\] parse error at line 1, column \d+: .*number overflow/);
});

test('answers are never compressed', async ({ port }) => {
  const r = await rawRequest(port, { headers: { 'Accept-Encoding': 'gzip, deflate, br' } });
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-encoding'], undefined);
  assert.match(r.text, /<title>Quillmere<\/title>/);
});

// ---- abuse: slow clients, oversized bodies, the end of the process ----------------------

const bridgeExe = process.env.BRIDGE_EXE || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build/quillmere-bridge');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function within(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms); });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// A bridge of this test's own, started with `args`, on a fresh data folder.
async function ownBridge(args) {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-abuse-'));
  const child = spawn(bridgeExe, ['--port', '0', ...args], {
    env: { ...process.env, QUILLMERE_DATA_DIR: dataDir },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
  const port = await within(new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^LISTENING http:\/\/127\.0\.0\.1:(\d+)\/\n/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.once('exit', () => reject(new Error('the bridge ended before listening')));
  }), 60_000, 'the bridge start');
  const end = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await exited;
    rmSync(dataDir, { recursive: true, force: true });
  };
  return { port, child, exited, end };
}

// A client that sends a request header one byte every 200 ms and never finishes it.
function trickler(port) {
  const socket = net.connect(port, '127.0.0.1');
  const state = { closed: false };
  state.connected = new Promise((r) => socket.once('connect', r));
  state.closedPromise = new Promise((r) => socket.once('close', () => { state.closed = true; r(); }));
  socket.on('error', () => {});
  const head = `POST /invoke/current_date HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `;
  let i = 0;
  const timer = setInterval(() => {
    if (state.closed) return clearInterval(timer);
    socket.write(i < head.length ? head[i] : 'a');
    i++;
  }, 200);
  state.closedPromise.then(() => clearInterval(timer));
  state.destroy = () => { clearInterval(timer); socket.destroy(); };
  return state;
}

// Sends a header that declares `declared` bytes of body and then `sent` bytes of it; resolves
// with the status line of the answer.
function declaredBody(port, declared, sent) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(`POST /invoke/current_date HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n` +
        `Content-Length: ${declared}\r\n\r\n`);
      socket.write(Buffer.alloc(sent, 0x20));
    });
    let text = '';
    socket.on('data', (d) => {
      text += d.toString('latin1');
      const nl = text.indexOf('\r\n');
      if (nl >= 0) { resolve(text.slice(0, nl)); socket.destroy(); }
    });
    socket.on('error', (e) => { if (!text) reject(e); });
    socket.on('close', () => resolve(text.split('\r\n')[0]));
  });
}

// Sends a chunked body of 1 MiB chunks until the answer comes; resolves with its status line and
// the bytes of body sent by then.
function chunkedBody(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunk = Buffer.concat([Buffer.from('100000\r\n'), Buffer.alloc(1 << 20, 0x20), Buffer.from('\r\n')]);
    let sent = 0, text = '', done = false;
    const finish = (status) => { if (!done) { done = true; resolve({ status, sentMiB: sent }); socket.destroy(); } };
    const pump = () => {
      while (!done && sent < 256) {
        sent++;
        if (!socket.write(chunk)) return socket.once('drain', pump);
      }
    };
    socket.on('connect', () => {
      socket.write(`POST /invoke/current_date HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nTransfer-Encoding: chunked\r\n\r\n`);
      pump();
    });
    socket.on('data', (d) => {
      text += d.toString('latin1');
      const nl = text.indexOf('\r\n');
      if (nl >= 0) finish(text.slice(0, nl));
    });
    socket.on('error', (e) => { if (!text) { if (done) return; done = true; reject(e); } });
    socket.on('close', () => finish(text.split('\r\n')[0]));
  });
}

test('a crowd of slow clients gives way to new calls, oldest first; a chunked body is cut at 64 MiB', async () => {
  const bridge = await ownBridge(['--request-deadline-ms', '60000']);
  const slow = [];
  try {
    // More slow clients than there are slots: each new one takes the slot of the oldest.
    for (let i = 0; i < 100; i++) {
      slow.push(trickler(bridge.port));
      await slow[i].connected;
    }
    for (let i = 0; i < 10; i++) {
      const r = await within(rawRequest(bridge.port, { method: 'POST', path: '/invoke/current_date', body: '{}' }), 30_000, 'a call beside the crowd');
      assert.equal(r.status, 200);
    }
    // The cut reaches each client as its socket's close, a moment after the bridge made room.
    await until(() => slow.slice(0, 30).every((s) => s.closed), 'the oldest slow clients were closed');
    assert.ok(slow.slice(-20).every((s) => !s.closed), 'the newest slow clients still wait');

    // A chunked body is refused with 413 once it passes 64 MiB, long before the client stops.
    const cut = await within(chunkedBody(bridge.port), 30_000, 'the chunked refusal');
    assert.equal(cut.status, 'HTTP/1.1 413 Payload Too Large');
    assert.ok(cut.sentMiB < 128, `answered after ${cut.sentMiB} MiB`);
  } finally {
    for (const s of slow) s.destroy();
    await bridge.end();
  }
});

test('slow clients hold back neither other calls nor the end of the process; oversized bodies are refused', async () => {
  // The deadline leaves a loaded machine ample time for the calls below, and is still far longer
  // than the end after SIGTERM may take.
  const bridge = await ownBridge(['--request-deadline-ms', '20000']);
  const slow = [];
  try {
    const call = (body = '{}') => rawRequest(bridge.port, { method: 'POST', path: '/invoke/current_date', body });
    // 40 slow clients, more than the threads of a fixed pool.
    for (let i = 0; i < 40; i++) slow.push(trickler(bridge.port));
    await Promise.all(slow.map((s) => s.connected));
    await sleep(400);
    for (let i = 0; i < 5; i++) {
      const r = await within(call(), 15_000, 'a call beside the slow clients');
      assert.equal(r.status, 200);
      assert.match(r.text, /^"\d{4}-\d{2}-\d{2}"$/);
    }
    assert.equal(slow.filter((s) => s.closed).length, 0, 'the calls were answered while every slow client still waited');
    // Each slow request is cut at its deadline.
    await within(Promise.all(slow.map((s) => s.closedPromise)), 90_000, 'the slow requests end at their deadline');

    // A body over 64 MiB is refused before it is read; one of 1 MiB is served.
    assert.equal(await within(declaredBody(bridge.port, 200 * 1024 * 1024, 65536), 10_000, '413'), 'HTTP/1.1 413 Payload Too Large');
    // (Padded with white space: a text of 1 MiB under any key is refused by the value rules.)
    const mib = await call(`{${' '.repeat(1024 * 1024)}}`);
    assert.equal(mib.status, 200);

    // SIGTERM ends the process promptly, with slow clients connected.
    const more = [];
    for (let i = 0; i < 40; i++) more.push(trickler(bridge.port));
    slow.push(...more);
    await Promise.all(more.map((s) => s.connected));
    await sleep(300);
    const t0 = Date.now();
    bridge.child.kill('SIGTERM');
    const end = await within(bridge.exited, 30_000, 'the end after SIGTERM');
    const took = Date.now() - t0;
    assert.equal(end.code, 0);
    // Held by the slow clients, it would end only at their deadline.
    assert.ok(took < 10_000, `ended ${took} ms after SIGTERM`);
  } finally {
    for (const s of slow) s.destroy();
    await bridge.end();
  }
});

// ---- doors: files at a caller's path, a crowd of writers, ambiguous framing ---------------

// A command called from outside the browser: { status, text, json }.
async function call(port, name, args = {}, agent) {
  const r = await new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: `/invoke/${name}`, agent,
      headers: { 'Content-Type': 'application/json' } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(JSON.stringify(args));
  });
  return { ...r, json: r.status === 200 ? JSON.parse(r.text) : undefined };
}

async function must(port, name, args) {
  const r = await call(port, name, args);
  assert.equal(r.status, 200, `${name}: ${r.text}`);
  return r.json;
}

// An organization with one lease, and the input of a cash payment of it under `reference`.
async function booksWithALease(port) {
  await must(port, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
  });
  await must(port, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  const today = await must(port, 'current_date');
  const property = await must(port, 'create_property', {
    input: { name: 'Villa Sud', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'A', monthlyRentMinor: 100000 }] },
  });
  const units = property.units ?? (await must(port, 'list_properties'))[0].units;
  const tenant = await must(port, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Ama' } });
  const lease = await must(port, 'create_lease', {
    input: { unitId: units[0].id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, dueDay: 1,
      monthlyRentMinor: 100000, chargeTrackingStartsOn: '2099-01-01' },
  });
  const line = (role, code, debit, credit, leaseId = null) => ({ role, accountCode: code, debitMinor: debit, creditMinor: credit, leaseId });
  return (reference) => ({
    input: {
      payment: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: lease.tenantId,
        method: 'cash', currency: 'XOF', amountMinor: 1000, receivedOn: today, reference, idempotencyKey: reference },
      allocations: [],
      prepaymentMinor: 1000,
      entry: { entryDate: today, currency: 'XOF', description: 'Avance', sourceType: 'payment', sourceId: 'pending',
        propertyId: lease.propertyId, lines: [line('cash', '571', 1000, 0), line('tenant_prepayment', '4191', 0, 1000, lease.id)] },
    },
  });
}

async function paymentReferences(port) {
  return (await must(port, 'list_payments', { filter: { limit: 50000 } })).map((p) => p.reference);
}

test('files at a caller\'s path that are not regular files are refused at once; SIGTERM still ends the bridge', async () => {
  const bridge = await ownBridge([]);
  const work = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-doors-'));
  try {
    await booksWithALease(bridge.port);
    const fifo = (p) => execFileSync('mkfifo', [p]);
    const backup = (await must(bridge.port, 'backup_database', { targetDir: path.join(work, 'copies') })).path;
    const beside = (name, suffix) => {
      mkdirSync(path.join(work, name));
      const copy = path.join(work, name, 'quillmere-copie.sqlite');
      copyFileSync(backup, copy);
      fifo(copy + suffix);
      return copy;
    };
    fifo(path.join(work, 'tube.png'));
    fifo(path.join(work, 'tube.sqlite'));
    const cases = [
      ['set_organization_image', { kind: 'logo', sourcePath: path.join(work, 'tube.png') }],
      ['set_organization_image', { kind: 'logo', sourcePath: '/dev/zero' }],
      ['inspect_backup', { path: path.join(work, 'tube.sqlite') }],
      ['inspect_backup', { path: '/dev/zero' }],
      ['inspect_backup', { path: beside('somme', '.sha256') }],
      ['inspect_backup', { path: beside('cle', '.security.json') }],
      ['restore_backup', { path: path.join(work, 'tube.sqlite'), acknowledged: true }],
    ];
    for (const [name, args] of cases) {
      const r = await within(call(bridge.port, name, args), 10_000, `${name} ${JSON.stringify(args)}`);
      assert.deepEqual([r.status, r.text], [400, 'INVARIANT:SOURCE_NOT_FILE'], `${name} ${JSON.stringify(args)}`);
      const next = await within(call(bridge.port, 'current_date'), 10_000, `the call after ${name}`);
      assert.equal(next.status, 200);
    }
    assert.equal((await must(bridge.port, 'bootstrap')).organization.logoPath, null);
    bridge.child.kill('SIGTERM');
    const end = await within(bridge.exited, 20_000, 'the end after SIGTERM');
    assert.equal(end.code, 0);
  } finally {
    await bridge.end();
    rmSync(work, { recursive: true, force: true });
  }
});

test('a crowd of writers over the slots: every written payment was answered, every unanswered call unwritten', async () => {
  const bridge = await ownBridge([]);
  try {
    const input = await booksWithALease(bridge.port);
    const answered = new Set();
    const tally = { answered: 0, refused: 0, failed: 0 };
    // 90 clients, each on a connection of its own (kept alive between its calls), over 64 slots.
    const client = async (c) => {
      const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
      for (let i = 0; i < 25; i++) {
        const reference = `foule-${c}-${i}`;
        try {
          const r = await call(bridge.port, 'record_payment', input(reference), agent);
          if (r.status === 200) {
            assert.equal(r.json.reference, reference);
            answered.add(reference);
            tally.answered++;
          } else {
            assert.deepEqual([r.status, r.text], [503, 'busy'], reference);
            tally.refused++;
          }
        } catch {
          tally.failed++;  // the connection was cut before its request was taken
        }
      }
      agent.destroy();
    };
    await within(Promise.all(Array.from({ length: 90 }, (_, c) => client(c))), 240_000, 'the crowd');
    console.log(`  ${tally.answered} answered, ${tally.refused} refused, ${tally.failed} cut`);
    const written = await paymentReferences(bridge.port);
    assert.deepEqual(written.filter((r) => !answered.has(r)), [], 'written without an answer');
    assert.equal(written.length, answered.size, 'answered without being written');
  } finally {
    await bridge.end();
  }
});

test('a request whose framing reads two ways is refused with 400 and not run', async () => {
  const bridge = await ownBridge([]);
  try {
    const input = await booksWithALease(bridge.port);
    const start = (reference) => {
      const body = JSON.stringify(input(reference));
      const head = `POST /invoke/record_payment HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\nContent-Type: application/json`;
      return { body, head, n: Buffer.byteLength(body) };
    };
    const chunked = (body) => `${Buffer.byteLength(body).toString(16)}\r\n${body}\r\n0\r\n\r\n`;
    const cases = [
      ['two lengths', (b) => [`${b.head}\r\nContent-Length: ${b.n}\r\nContent-Length: ${b.n + 5}`, `${b.body}     `], 'HTTP/1.1 400 Bad Request'],
      ['length and chunked', (b) => [`${b.head}\r\nContent-Length: ${b.n}\r\nTransfer-Encoding: chunked`, chunked(b.body)], 'HTTP/1.1 400 Bad Request'],
      ['a folded line', (b) => [`${b.head}\r\nX-Note: une\r\n  suite\r\nContent-Length: ${b.n}`, b.body], 'HTTP/1.1 400 Bad Request'],
      ['two equal lengths', (b) => [`${b.head}\r\nContent-Length: ${b.n}\r\nContent-Length: ${b.n}`, b.body], 'HTTP/1.1 200 OK'],
    ];
    for (const [what, make, status] of cases) {
      const reference = `cadre-${what.replaceAll(' ', '-')}`;
      const [head, body] = make(start(reference));
      assert.equal(await within(rawStatus(bridge.port, head, body), 15_000, what), status, what);
      assert.equal((await paymentReferences(bridge.port)).includes(reference), status.includes('200'), what);
    }
  } finally {
    await bridge.end();
  }
});
