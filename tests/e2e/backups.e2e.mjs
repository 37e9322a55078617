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
