// The update settings, the check and the installation through the real command channel: the
// manifest address as stored, the refusals, and a check against a port where nothing listens.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';

import { ok, test } from './harness.mjs';

const DEFAULT_ENDPOINT = 'https://updates.quillmere.app/updates/latest.json';

const events = (dir, action) =>
  JSON.parse(
    execFileSync('sqlite3', ['-json', path.join(dir, 'quillmere.db'),
      `SELECT details_json FROM audit_events WHERE entity_type = 'updates' AND action = '${action}' ORDER BY id`],
    { encoding: 'utf8' }) || '[]',
  ).map((row) => JSON.parse(row.details_json));

// A loopback port on which nothing listens any more.
function closedPort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

test('the manifest address is stored normalized, once per save', async ({ invoke, dataDir }) => {
  const fresh = await ok(invoke, 'update_settings', {});
  assert.deepEqual(fresh, {
    autoCheck: false, endpoint: DEFAULT_ENDPOINT, defaultEndpoint: DEFAULT_ENDPOINT, lastCheckedAt: null, lastResult: null,
  });
  const cases = [
    ['  HTTPS://Mirror.Example.ORG/Updates/latest.json  ', 'https://mirror.example.org/Updates/latest.json'],
    ['https://mirror.example.org', 'https://mirror.example.org/'],
    ['   ', DEFAULT_ENDPOINT],
  ];
  for (const [given, stored] of cases) {
    const saved = await ok(invoke, 'set_update_settings', { autoCheck: true, endpoint: given });
    assert.equal(saved.endpoint, stored, given);
    assert.equal(saved.autoCheck, true);
  }
  assert.deepEqual(events(dataDir, 'settings_changed').map((e) => e.endpoint), cases.map(([, stored]) => stored));

  const refusals = [
    [{ autoCheck: true, endpoint: 'http://mirror.example.org/' }, 'INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS'],
    [{ autoCheck: true, endpoint: 'mirror' }, 'INVARIANT:UPDATE_ENDPOINT_INVALID'],
    [{ autoCheck: true, endpoint: 'https://me:secret@mirror.example.org/' }, 'INVARIANT:UPDATE_ENDPOINT_INVALID'],
  ];
  for (const [args, error] of refusals) {
    const r = await invoke('set_update_settings', args);
    assert.equal(r.status, 400, r.text);
    assert.equal(r.text, error);
  }
  const missing = await invoke('set_update_settings', { autoCheck: true });
  assert.equal(missing.status, 400);
  assert.match(missing.text, /endpoint/);
  assert.equal(events(dataDir, 'settings_changed').length, 3);
  assert.equal((await ok(invoke, 'update_settings', {})).endpoint, DEFAULT_ENDPOINT);
});

test('nothing to install before a check offered an update', async ({ invoke, dataDir }) => {
  const r = await invoke('install_update', {});
  assert.equal(r.status, 400);
  assert.equal(r.text, 'INVARIANT:UPDATE_NONE_PENDING');
  assert.deepEqual(events(dataDir, 'install_started'), []);
});

test('a check against a closed port fails and is recorded', async ({ invoke, dataDir }) => {
  const endpoint = `https://127.0.0.1:${await closedPort()}/latest.json`;
  await ok(invoke, 'set_update_settings', { autoCheck: false, endpoint });
  // The start's own check may land at any moment: only the manual ones are counted.
  const manual = () => events(dataDir, 'checked').filter((e) => e.trigger === 'manual');
  const before = manual().length;
  const r = await invoke('check_for_updates', {});
  assert.equal(r.status, 400, r.text);
  assert.match(r.text, /^INVARIANT:UPDATE_CHECK_FAILED\|.+/);
  const text = r.text.slice('INVARIANT:UPDATE_CHECK_FAILED|'.length);
  const settings = await ok(invoke, 'update_settings', {});
  assert.equal(settings.lastResult, `error:${text}`);
  assert.match(settings.lastCheckedAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  const checked = manual();
  assert.equal(checked.length, before + 1, JSON.stringify(checked));
  assert.deepEqual(checked.at(-1), { endpoint, result: `error:${text}`, trigger: 'manual' });
});
