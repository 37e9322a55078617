// Encryption through the bridge, in the order a user lives it: turning it on, locking and
// unlocking, recovering with the recovery code, a new password and a new code, a backup of the
// encrypted database, the printed recovery sheet, turning it off, and the audit trail.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';

import { ok, test } from './harness.mjs';

const PASSWORD = 'mot de passe du bureau';
const NEW_PASSWORD = 'un tout nouveau mot de passe';
const CODE_FORM = /^([0-9A-HJKMNP-TV-Z]{5}-){7}[0-9A-HJKMNP-TV-Z]{5}$/;
const SQLITE_HEADER = Buffer.from('SQLite format 3\0', 'latin1');

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const mode = (file) => statSync(file).mode & 0o777;

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}

function hasPdftotext() {
  try {
    execFileSync('pdftotext', ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Shared by the cases below, which run in order on one data folder.
let code = '';
let password = PASSWORD;

test('turning encryption on: an encrypted file, its key file and a verified plaintext copy', async ({ invoke, dataDir }) => {
  const db = path.join(dataDir, 'quillmere.db');
  await refused(invoke, 'enable_encryption', { password: PASSWORD, acknowledged: false },
    'INVARIANT:ENCRYPTION_NOT_ACKNOWLEDGED');
  await refused(invoke, 'enable_encryption', { password: 'é'.repeat(9), acknowledged: true },
    'INVARIANT:PASSWORD_TOO_SHORT');
  assert.equal((await ok(invoke, 'security_status', {})).locked, false);

  const enabled = await ok(invoke, 'enable_encryption', { password: PASSWORD, acknowledged: true });
  assert.deepEqual(Object.keys(enabled), ['recoveryCode', 'backupPath', 'backupSha256', 'status']);
  assert.match(enabled.recoveryCode, CODE_FORM);
  code = enabled.recoveryCode;
  assert.deepEqual(enabled.status, {
    encrypted: true, locked: false, autoLockMinutes: 15, plaintextBackupPath: enabled.backupPath, minPasswordChars: 10,
  });

  // The database file has no plaintext header; the key file is laid out as specified.
  assert.notDeepEqual(readFileSync(db).subarray(0, 16), SQLITE_HEADER);
  const keyText = readFileSync(`${db}.security.json`, 'utf8');
  const key = JSON.parse(keyText);
  assert.deepEqual(Object.keys(key), ['version', 'kdf', 'password', 'recovery', 'pending', 'createdAt', 'updatedAt']);
  assert.deepEqual(key.kdf, { memoryKib: 131072, iterations: 4, parallelism: 1 });
  assert.deepEqual(Object.keys(key.password), ['salt', 'nonce', 'wrappedKey']);
  assert.deepEqual(Object.keys(key.recovery), ['salt', 'nonce', 'wrappedKey']);
  assert.equal(Buffer.from(key.password.salt, 'base64').length, 16);
  assert.equal(Buffer.from(key.password.nonce, 'base64').length, 12);
  assert.equal(Buffer.from(key.password.wrappedKey, 'base64').length, 48);
  assert.equal(key.pending, false);
  assert.equal(key.version, 1);
  assert.equal(keyText, JSON.stringify(key, null, 2));
  assert.equal(mode(`${db}.security.json`), 0o600);
  assert.ok(!keyText.includes(code.replaceAll('-', '')) && !keyText.includes(PASSWORD));
  assert.equal(existsSync(`${db}.encrypting`), false);

  // The plaintext safety copy with its checksum file, private.
  assert.equal(path.dirname(enabled.backupPath), path.join(dataDir, 'backups'));
  assert.match(path.basename(enabled.backupPath), /^quillmere-avant-chiffrement-\d{8}-\d{6}\.sqlite$/);
  assert.deepEqual(readFileSync(enabled.backupPath).subarray(0, 16), SQLITE_HEADER);
  assert.equal(sha256(enabled.backupPath), enabled.backupSha256);
  assert.equal(readFileSync(`${enabled.backupPath}.sha256`, 'utf8'),
    `${enabled.backupSha256}  ${path.basename(enabled.backupPath)}\n`);
  assert.equal(mode(enabled.backupPath), 0o600);

  await refused(invoke, 'enable_encryption', { password: PASSWORD, acknowledged: true }, 'INVARIANT:ALREADY_ENCRYPTED');
  assert.equal((await ok(invoke, 'security_status', {})).locked, false);
});

test('locked, then unlocked with the password, then recovered with the code typed loosely', async ({ invoke }) => {
  assert.equal((await ok(invoke, 'lock_database', {})).locked, true);
  await refused(invoke, 'list_owners', {}, 'LOCKED');
  await refused(invoke, 'change_database_password', { currentPassword: PASSWORD, newPassword: NEW_PASSWORD }, 'LOCKED');
  await refused(invoke, 'rotate_recovery_code', { password: PASSWORD }, 'LOCKED');
  await refused(invoke, 'unlock_database', { password: 'pas le bon mot' }, 'INVARIANT:WRONG_PASSWORD');
  assert.equal((await ok(invoke, 'unlock_database', { password: PASSWORD })).locked, false);

  await ok(invoke, 'lock_database', {});
  const typed = code.replaceAll('-', '').toLowerCase();
  const recovered = await ok(invoke, 'recover_database', { recoveryCode: typed, newPassword: NEW_PASSWORD });
  assert.equal(recovered.locked, false);
  assert.equal(recovered.encrypted, true);
  password = NEW_PASSWORD;
  await ok(invoke, 'lock_database', {});
  await refused(invoke, 'unlock_database', { password: PASSWORD }, 'INVARIANT:WRONG_PASSWORD');
  await ok(invoke, 'unlock_database', { password });
});

test('a new password and a new recovery code; the old code is refused', async ({ invoke }) => {
  await refused(invoke, 'change_database_password', { currentPassword: 'pas le bon mot', newPassword: 'court' },
    'INVARIANT:WRONG_PASSWORD');
  await refused(invoke, 'change_database_password', { currentPassword: password, newPassword: '123456789' },
    'INVARIANT:PASSWORD_TOO_SHORT');
  const changed = await ok(invoke, 'change_database_password', { currentPassword: password, newPassword: PASSWORD });
  assert.equal(changed.locked, false);
  password = PASSWORD;

  const fresh = await ok(invoke, 'rotate_recovery_code', { password });
  assert.equal(typeof fresh, 'string');
  assert.match(fresh, CODE_FORM);
  assert.notEqual(fresh, code);
  await ok(invoke, 'lock_database', {});
  await refused(invoke, 'recover_database', { recoveryCode: code, newPassword: NEW_PASSWORD },
    'INVARIANT:RECOVERY_CODE_INVALID');
  code = fresh;
  await ok(invoke, 'unlock_database', { password });
});

test('a backup of the encrypted database carries its key file', async ({ invoke, dataDir }) => {
  const db = path.join(dataDir, 'quillmere.db');
  const b = await ok(invoke, 'backup_database', { targetDir: path.join(dataDir, 'chosen') });
  assert.equal(b.encrypted, true);
  assert.notDeepEqual(readFileSync(b.path).subarray(0, 16), SQLITE_HEADER);
  assert.equal(readFileSync(`${b.path}.security.json`, 'utf8'), readFileSync(`${db}.security.json`, 'utf8'));
  assert.equal(mode(`${b.path}.security.json`), 0o600);
  const inspected = await ok(invoke, 'inspect_backup', { path: b.path, password });
  assert.equal(inspected.backup.locked, false);
  assert.equal(inspected.backup.checksum, 'verified');
});

test('the recovery sheet carries the code exactly as sent', async ({ invoke, dataDir, skip }) => {
  await refused(invoke, 'write_recovery_sheet', { targetPath: path.join(dataDir, 'sheet.txt'), recoveryCode: code },
    'INVARIANT:DOCUMENT_TARGET_NOT_PDF');
  assert.equal(existsSync(path.join(dataDir, 'sheet.txt')), false);
  const missing = await invoke('write_recovery_sheet', { targetPath: path.join(dataDir, 'nowhere', 'sheet.pdf'), recoveryCode: code });
  assert.equal(missing.status, 400);
  assert.match(missing.text, /^IO:/);
  assert.equal(existsSync(path.join(dataDir, 'nowhere')), false);

  const target = path.join(dataDir, 'Recovery.PDF');
  const bytes = await ok(invoke, 'write_recovery_sheet', { targetPath: target, recoveryCode: code });
  assert.equal(bytes, statSync(target).size);
  assert.equal(readFileSync(target, 'latin1').slice(0, 8), '%PDF-1.4');
  if (!hasPdftotext()) skip('pdftotext is not installed');
  const text = execFileSync('pdftotext', ['-raw', target, '-'], { encoding: 'utf8' });
  assert.ok(text.includes(code), text);
  assert.ok(text.toLowerCase().includes('clé de récupération quillmere'), text);
  assert.ok(text.includes('Date et lieu de rangement'), text);
});

test('turning encryption off: a plain database, an encrypted copy, and the whole audit trail', async ({ invoke, dataDir }) => {
  const db = path.join(dataDir, 'quillmere.db');
  await refused(invoke, 'disable_encryption', { password: 'pas le bon mot' }, 'INVARIANT:WRONG_PASSWORD');
  assert.equal((await ok(invoke, 'security_status', {})).locked, false);

  const copy = await ok(invoke, 'disable_encryption', { password });
  assert.deepEqual(Object.keys(copy), ['path', 'sha256', 'bytes', 'encrypted']);
  assert.match(path.basename(copy.path), /^quillmere-chiffre-avant-dechiffrement-\d{8}-\d{6}\.sqlite$/);
  assert.equal(copy.encrypted, true);
  assert.equal(copy.bytes, statSync(copy.path).size);
  assert.equal(copy.sha256, sha256(copy.path));
  assert.equal(readFileSync(`${copy.path}.sha256`, 'utf8'), `${copy.sha256}  ${path.basename(copy.path)}\n`);
  assert.ok(existsSync(`${copy.path}.security.json`));
  assert.equal(existsSync(`${db}.security.json`), false);
  assert.equal(existsSync(`${db}.decrypting`), false);
  assert.deepEqual(readFileSync(db).subarray(0, 16), SQLITE_HEADER);
  assert.deepEqual(await ok(invoke, 'security_status', {}), {
    encrypted: false, locked: false, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10,
  });
  await refused(invoke, 'lock_database', {}, 'INVARIANT:NOT_ENCRYPTED');

  const trail = await ok(invoke, 'list_audit_events', { filter: { entityType: 'security', limit: 100 } });
  const actions = trail.events.map((e) => e.action).reverse();
  assert.deepEqual(actions, [
    'encryption_enabled', 'locked', 'unlocked', 'locked', 'recovered_with_code', 'locked', 'unlocked',
    'password_changed', 'recovery_code_rotated', 'locked', 'unlocked', 'recovery_sheet_written', 'encryption_disabled',
  ]);
  for (const e of trail.events) assert.equal(e.entityId, null);
  const enabled = JSON.parse(trail.events.find((e) => e.action === 'encryption_enabled').detailsJson);
  assert.deepEqual(Object.keys(enabled), ['backupPath', 'backupSha256', 'kdf']);
  assert.equal(enabled.kdf, 'argon2id');
  assert.deepEqual(JSON.parse(trail.events.find((e) => e.action === 'recovery_sheet_written').detailsJson),
    { path: path.join(dataDir, 'Recovery.PDF') });
  // No code and no password anywhere in the trail.
  const all = await ok(invoke, 'list_audit_events', { filter: { limit: 500 } });
  const details = all.events.map((e) => e.detailsJson).join('\n');
  for (const secret of [code, code.replaceAll('-', ''), PASSWORD, NEW_PASSWORD]) assert.ok(!details.includes(secret));

  // The plaintext safety copy of the enabling is still there until deleted.
  const backups = path.join(dataDir, 'backups');
  const plainCopy = JSON.parse(trail.events.find((e) => e.action === 'encryption_enabled').detailsJson).backupPath;
  assert.equal(path.dirname(plainCopy), backups);
  assert.ok(existsSync(plainCopy));
});
