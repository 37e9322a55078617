// Backups through the bridge: the copy, its checksum file, their modes and the folder rules.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { test } from './harness.mjs';

test('a backup into a chosen folder, with its checksum file, kept private', async ({ invoke, dataDir }) => {
  const folder = path.join(dataDir, 'chosen', 'backups');
  const r = await invoke('backup_database', { targetDir: folder });
  assert.equal(r.status, 200, r.text);
  const b = r.json;
  assert.deepEqual(Object.keys(b), ['path', 'sha256', 'bytes', 'encrypted']);
  assert.equal(path.dirname(b.path), folder);
  assert.match(path.basename(b.path), /^quillmere-\d{8}-\d{6}\.sqlite$/);
  const bytes = readFileSync(b.path);
  assert.equal(b.bytes, bytes.length);
  assert.equal(b.sha256, createHash('sha256').update(bytes).digest('hex'));
  assert.equal(b.encrypted, false);
  assert.equal(readFileSync(`${b.path}.sha256`, 'utf8'), `${b.sha256}  ${path.basename(b.path)}\n`);
  assert.equal(existsSync(`${b.path}.security.json`), false);
  assert.equal(statSync(folder).mode & 0o777, 0o700);
  assert.equal(statSync(b.path).mode & 0o777, 0o600);
});

test('a backup without a folder goes to the data folder, and a relative folder is refused', async ({ invoke, dataDir }) => {
  const r = await invoke('backup_database', { targetDir: null });
  assert.equal(r.status, 200, r.text);
  assert.equal(path.dirname(r.json.path), path.join(dataDir, 'backups'));
  const refused = await invoke('backup_database', { targetDir: 'somewhere' });
  assert.equal(refused.status, 400);
  assert.equal(refused.text, 'INVARIANT:BACKUP_TARGET_INVALID');
});

test('a backup inspected: verified, missing and mismatched checksum files', async ({ invoke, dataDir }) => {
  const made = await invoke('backup_database', { targetDir: path.join(dataDir, 'inspected') });
  assert.equal(made.status, 200, made.text);
  const copy = made.json.path;
  const inspect = async () => {
    const r = await invoke('inspect_backup', { path: copy, password: null });
    assert.equal(r.status, 200, r.text);
    return r.json;
  };
  const verified = await inspect();
  assert.deepEqual(Object.keys(verified), ['backup', 'current']);
  assert.equal(verified.backup.checksum, 'verified');
  assert.equal(verified.backup.sha256, made.json.sha256);
  assert.equal(verified.backup.locked, false);
  assert.equal(verified.backup.summary.schemaVersion, verified.current.schemaVersion);
  writeFileSync(`${copy}.sha256`, `${'0'.repeat(64)}  ${path.basename(copy)}\n`);
  assert.equal((await inspect()).backup.checksum, 'mismatch');
  rmSync(`${copy}.sha256`);
  assert.equal((await inspect()).backup.checksum, 'missing');
  const none = await invoke('inspect_backup', { path: path.join(dataDir, 'nothing.sqlite'), password: null });
  assert.equal(none.status, 400);
  assert.equal(none.text, 'INVARIANT:BACKUP_NOT_FOUND');
});

test('a restore after a change brings the backup back, with its safety copy and event', async ({ invoke, dataDir }) => {
  const before = await invoke('set_auto_lock', { minutes: 5 });
  assert.equal(before.status, 200, before.text);
  const made = await invoke('backup_database', { targetDir: path.join(dataDir, 'restored') });
  assert.equal(made.status, 200, made.text);
  const changed = await invoke('set_auto_lock', { minutes: 30 });
  assert.equal(changed.json.autoLockMinutes, 30);

  const refused = await invoke('restore_backup', { path: made.json.path, password: null, acknowledged: false });
  assert.equal(refused.status, 400);
  assert.equal(refused.text, 'INVARIANT:RESTORE_NOT_ACKNOWLEDGED');

  const r = await invoke('restore_backup', { path: made.json.path, password: null, acknowledged: true });
  assert.equal(r.status, 200, r.text);
  assert.deepEqual(Object.keys(r.json), ['safetyBackup', 'encrypted', 'schemaFrom']);
  assert.equal(r.json.encrypted, false);
  const safety = r.json.safetyBackup;
  assert.equal(path.dirname(safety.path), path.join(dataDir, 'backups'));
  assert.match(path.basename(safety.path), /^quillmere-avant-restauration-\d{8}-\d{6}\.sqlite$/);
  assert.equal(createHash('sha256').update(readFileSync(safety.path)).digest('hex'), safety.sha256);
  assert.equal(statSync(safety.path).mode & 0o777, 0o600);

  const status = await invoke('security_status', {});
  assert.equal(status.json.autoLockMinutes, 5);
  assert.equal(existsSync(path.join(dataDir, 'quillmere.db.restoring')), false);

  const events = await invoke('list_audit_events', { filter: { entityType: 'database' } });
  assert.equal(events.status, 200, events.text);
  const restored = events.json.events.filter((e) => e.action === 'restored');
  assert.equal(restored.length, 1);
  const details = JSON.parse(restored[0].detailsJson);
  assert.equal(details.path, made.json.path);
  assert.equal(details.sha256, made.json.sha256);
  assert.equal(details.safetyBackup, safety.path);
  assert.equal(details.checksum, 'verified');
});
