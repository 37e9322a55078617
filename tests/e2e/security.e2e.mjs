// The protection state through the bridge: a plain database, a locked one, the settlement of an
// encryption change cut short, and a key file whose database is gone.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { makeInvoke, startBooks, startBridge, test, withBridge } from './harness.mjs';

const PLAIN = { encrypted: false, locked: false, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 };
const LOCKED = { encrypted: true, locked: true, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 };

// A well-formed key file whose wrap opens with no password (fast parameters).
function keyFile({ pending }) {
  const b64 = (n) => Buffer.alloc(n, 7).toString('base64');
  return JSON.stringify({
    version: 1,
    kdf: { memoryKib: 8, iterations: 1, parallelism: 1 },
    password: { salt: b64(16), nonce: b64(12), wrappedKey: b64(48) },
    recovery: null,
    pending,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
  }, null, 2);
}

async function ok(invoke, name, args = {}) {
  const r = await invoke(name, args);
  assert.equal(r.status, 200, `${name}: ${r.text}`);
  return r.json;
}
async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}

// A data folder holding a plain database made by the program itself.
async function plainDataDir() {
  const dir = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-security-'));
  const first = startBridge(undefined, { dataDir: dir });
  await first.ready;
  await first.stop();
  return dir;
}

// Runs `fn(invoke)` on a bridge started on `dir` as it stands.
async function onBridge(page, dir, fn) {
  const bridge = startBridge(undefined, { dataDir: dir });
  try {
    const { baseUrl } = await bridge.ready;
    await page.goto(baseUrl);
    await fn(makeInvoke(page));
  } finally {
    await bridge.stop();
  }
}

test('a plain database: its status, a refused lock and the idle delay', async ({ invoke }) => {
  assert.deepEqual(await ok(invoke, 'security_status'), PLAIN);
  await refused(invoke, 'lock_database', {}, 'INVARIANT:NOT_ENCRYPTED');
  assert.deepEqual((await ok(invoke, 'bootstrap')).security, PLAIN);
  assert.equal((await ok(invoke, 'set_auto_lock', { minutes: 5000 })).autoLockMinutes, 1440);
  assert.equal((await ok(invoke, 'set_auto_lock', { minutes: -3 })).autoLockMinutes, 0);
  const r = await invoke('set_auto_lock', { minutes: 2.5 });
  assert.equal(r.status, 400);
  assert.match(r.text, /^invalid args `minutes` for command `set_auto_lock`: /);
});

test('a key file beside a file that is no database: locked, and the password refused', async ({ page }) => {
  const garbage = Buffer.alloc(4096, 0x5a);
  await withBridge((dir) => {
    writeFileSync(path.join(dir, 'quillmere.db'), garbage);
    writeFileSync(path.join(dir, 'quillmere.db.security.json'), keyFile({ pending: false }));
  }, async (baseUrl, dir) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    assert.deepEqual((await ok(invoke, 'bootstrap')).security, LOCKED);
    await refused(invoke, 'unlock_database', { password: 'not the password' }, 'INVARIANT:WRONG_PASSWORD');
    await refused(invoke, 'set_auto_lock', { minutes: 5 }, 'LOCKED');
    await refused(invoke, 'list_properties', {}, 'LOCKED');
    assert.deepEqual(await ok(invoke, 'lock_database'), LOCKED);
    assert.deepEqual(readFileSync(path.join(dir, 'quillmere.db')), garbage);
  });
});

test('an encryption cut short before its file moved in: back to plain at start-up', async ({ page }) => {
  const dir = await plainDataDir();
  try {
    writeFileSync(path.join(dir, 'quillmere.db.security.json'), keyFile({ pending: true }));
    writeFileSync(path.join(dir, 'quillmere.db.encrypting'), 'partial');
    await onBridge(page, dir, async (invoke) => {
      assert.deepEqual(await ok(invoke, 'security_status'), PLAIN);
      assert.equal(existsSync(path.join(dir, 'quillmere.db.security.json')), false);
      assert.equal(existsSync(path.join(dir, 'quillmere.db.encrypting')), false);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a decryption cut short after its file moved in: plain at unlock, without the password', async ({ page }) => {
  const dir = await plainDataDir();
  const db = path.join(dir, 'quillmere.db');
  const plainBytes = readFileSync(db);
  try {
    writeFileSync(db, Buffer.alloc(4096, 0x5a));
    writeFileSync(path.join(dir, 'quillmere.db.security.json'), keyFile({ pending: false }));
    await onBridge(page, dir, async (invoke) => {
      assert.deepEqual(await ok(invoke, 'security_status'), LOCKED);
      // The plaintext file arrives while the program runs, as the change would have left it.
      writeFileSync(db, plainBytes);
      writeFileSync(path.join(dir, 'quillmere.db.decrypting'), 'partial');
      assert.deepEqual(await ok(invoke, 'unlock_database', { password: 'anything at all' }), PLAIN);
      assert.equal(existsSync(path.join(dir, 'quillmere.db.security.json')), false);
      assert.equal(existsSync(path.join(dir, 'quillmere.db.decrypting')), false);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('an encrypted file moved in with its key file still pending: the flag is cleared, locked', async ({ page }) => {
  await withBridge((dir) => {
    writeFileSync(path.join(dir, 'quillmere.db'), Buffer.alloc(4096, 0x5a));
    writeFileSync(path.join(dir, 'quillmere.db.security.json'), keyFile({ pending: true }));
  }, async (baseUrl, dir) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    assert.deepEqual(await ok(invoke, 'security_status'), LOCKED);
    const stored = JSON.parse(readFileSync(path.join(dir, 'quillmere.db.security.json'), 'utf8'));
    assert.equal(stored.pending, false);
  });
});

test('a key file whose database is gone: locked, and no empty database is made', async ({ page }) => {
  await withBridge((dir) => {
    writeFileSync(path.join(dir, 'quillmere.db.security.json'), keyFile({ pending: true }));
  }, async (baseUrl, dir) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    assert.deepEqual((await ok(invoke, 'bootstrap')).security, LOCKED);
    await refused(invoke, 'unlock_database', { password: 'whatever it is' }, 'INVARIANT:DATABASE_MISSING');
    assert.equal(existsSync(path.join(dir, 'quillmere.db')), false);
    assert.equal(JSON.parse(readFileSync(path.join(dir, 'quillmere.db.security.json'), 'utf8')).pending, true);
  });
});

test('the first unlock after a killed session checks the file, then shows the books', async ({ page }) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-security-'));
  const password = 'mot de passe du bureau';
  try {
    const first = startBridge(undefined, { dataDir: dir });
    try {
      await page.goto((await first.ready).baseUrl);
      const invoke = makeInvoke(page);
      await startBooks(invoke, 'fr', 'owner');
      await ok(invoke, 'enable_encryption', { password, acknowledged: true });
    } finally {
      await first.kill();
    }
    // No record of a check: the next unlock checks the whole file.
    assert.equal(existsSync(path.join(dir, 'quillmere.db.checked')), false);
    const second = startBridge(undefined, { dataDir: dir });
    try {
      await page.goto((await second.ready).baseUrl);
      const field = page.locator('.lock-card input[type="password"]');
      await field.fill(password);
      await page.keyboard.press('Enter');
      await page.locator('.app').waitFor();
      const invoke = makeInvoke(page);
      assert.equal((await ok(invoke, 'security_status')).locked, false);
      await ok(invoke, 'set_auto_lock', { minutes: 20 });
    } finally {
      await second.stop();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
