// The organization's images and the audit log through the real command channel: each kind set
// from a file, read back and removed; a stored path outside "branding" that reads as nothing;
// the audit listing with each filter and across pages of seeded events.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { makeInvoke, ok, startBridge, test, withBridge } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DB = 'quillmere.db';
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');
const JPEG = readFileSync(path.join(root, 'tests/fixtures/pdf/rgb.jpg'));
const ORG = { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' };

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}
const sqlite = (dataDir, sql) => execFileSync('sqlite3', [path.join(dataDir, DB), sql], { encoding: 'utf8' });
function hasSqlite() {
  try {
    execFileSync('sqlite3', ['-version']);
    return true;
  } catch {
    return false;
  }
}

// A data folder holding a migrated database with an organization, made by a bridge of its own.
async function migratedFolder(page) {
  const dir = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-images-'));
  const bridge = startBridge(null, { dataDir: dir });
  try {
    const { baseUrl } = await bridge.ready;
    await page.goto(baseUrl);
    await ok(makeInvoke(page), 'save_organization', { input: ORG });
  } finally {
    await bridge.stop();
  }
  return dir;
}
function copyDatabase(from, to) {
  for (const f of [DB, `${DB}-wal`]) if (existsSync(path.join(from, f))) copyFileSync(path.join(from, f), path.join(to, f));
}

test('each image kind is set from a file, read back and removed', async ({ invoke, dataDir }) => {
  await refused(invoke, 'set_organization_image', { kind: 'logo', sourcePath: '/nowhere.png' }, 'NOT_FOUND:organization');
  await ok(invoke, 'save_organization', { input: ORG });
  const sources = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-sources-'));
  try {
    writeFileSync(path.join(sources, 'logo.png'), PNG);
    writeFileSync(path.join(sources, 'photo.png'), JPEG);  // a JPEG under a PNG name
    writeFileSync(path.join(sources, 'notes.png'), 'not an image');
    const kinds = [['logo', 'logoPath', 'logo.png', 'png', 'image/png', PNG],
      ['signature', 'signaturePath', 'photo.png', 'jpg', 'image/jpeg', JPEG],
      ['stamp', 'stampPath', 'logo.png', 'png', 'image/png', PNG]];
    for (const [kind, key, file, ext, mime, bytes] of kinds) {
      const org = await ok(invoke, 'set_organization_image', { kind, sourcePath: path.join(sources, file) });
      assert.match(org[key], new RegExp(`^branding/${kind}-\\d{8}-\\d{6}\\.${ext}$`));
      assert.deepEqual(readFileSync(path.join(dataDir, org[key])), bytes);
      assert.deepEqual(await ok(invoke, 'read_organization_image', { kind }), { mime, base64: bytes.toString('base64') });
    }
    await refused(invoke, 'set_organization_image', { kind: 'logo', sourcePath: path.join(sources, 'notes.png') },
      'INVARIANT:LOGO_FORMAT');
    await refused(invoke, 'read_organization_image', { kind: 'Logo' }, 'INVARIANT:IMAGE_KIND_UNKNOWN');
    for (const [kind, key] of kinds) {
      const org = await ok(invoke, 'set_organization_image', { kind, sourcePath: null });
      assert.equal(org[key], null);
      assert.equal(await ok(invoke, 'read_organization_image', { kind }), null);
    }
    assert.deepEqual(readdirSync(path.join(dataDir, 'branding')), []);
    const page1 = await ok(invoke, 'list_audit_events', { filter: { entityType: 'organization', limit: 6 } });
    assert.deepEqual(page1.events.map((e) => e.action),
      ['image_removed', 'image_removed', 'image_removed', 'image_set', 'image_set', 'image_set']);
    assert.equal(JSON.parse(page1.events[0].detailsJson).path, null);
  } finally {
    rmSync(sources, { recursive: true, force: true });
  }
});

test('a stored logo path outside "branding" reads as nothing and stays where it is', async ({ page, skip }) => {
  if (!hasSqlite()) skip('the sqlite3 program is not installed');
  const template = await migratedFolder(page);
  const outside = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-outside-'));
  const foreign = path.join(outside, 'logo.png');
  writeFileSync(foreign, PNG);
  try {
    await withBridge((dir) => {
      copyDatabase(template, dir);
      sqlite(dir, `UPDATE organizations SET logo_path = '${foreign}', stamp_path = 'branding/../${DB}'`);
    }, async (baseUrl, dataDir) => {
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      assert.equal(await ok(invoke, 'read_organization_image', { kind: 'logo' }), null);
      assert.equal(await ok(invoke, 'read_organization_image', { kind: 'stamp' }), null);
      const source = path.join(outside, 'new.png');
      writeFileSync(source, PNG);
      const org = await ok(invoke, 'set_organization_image', { kind: 'logo', sourcePath: source });
      assert.match(org.logoPath, /^branding\/logo-/);
      await ok(invoke, 'set_organization_image', { kind: 'stamp', sourcePath: null });
      assert.ok(existsSync(foreign));
      assert.ok(existsSync(path.join(dataDir, DB)));
    });
  } finally {
    rmSync(template, { recursive: true, force: true });
    rmSync(outside, { recursive: true, force: true });
  }
});

test('the audit listing with each filter and across pages of seeded events', async ({ page, skip }) => {
  if (!hasSqlite()) skip('the sqlite3 program is not installed');
  const template = await migratedFolder(page);
  // 250 events, one a day from 2026-01-01 at 23:30 UTC (the next day in Porto-Novo), every
  // fifth about a property, the others about a tenant.
  const seed = `
DELETE FROM audit_events;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 249)
INSERT INTO audit_events (entity_type, entity_id, action, occurred_at, details_json)
  SELECT CASE WHEN i % 5 = 0 THEN 'property' ELSE 'tenant' END, 'x' || i, 'updated',
         strftime('%Y-%m-%dT23:30:00.000Z', '2026-01-01', '+' || i || ' days'), '{}' FROM n;`;
  try {
    await withBridge((dir) => {
      copyDatabase(template, dir);
      sqlite(dir, seed);
    }, async (baseUrl) => {
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      const list = (filter) => ok(invoke, 'list_audit_events', { filter });

      const pages = [];
      for (let offset = 0; offset < 300; offset += 100) pages.push(await list({ offset, limit: 100 }));
      assert.deepEqual(pages.map((p) => [p.events.length, p.total]), [[100, 250], [100, 250], [50, 250]]);
      const ids = pages.flatMap((p) => p.events.map((e) => e.id));
      assert.equal(new Set(ids).size, 250);
      assert.deepEqual(ids, [...ids].sort((a, b) => b - a));
      assert.deepEqual(pages[0].entityTypes, ['property', 'tenant']);
      assert.deepEqual(Object.keys(pages[0].events[0]), ['id', 'entityType', 'entityId', 'action', 'actor', 'occurredAt',
        'detailsJson', 'entityCurrency', 'entityLabel']);

      // 2026-01-01T23:30Z is 2 January in Porto-Novo: January there holds 30 events.
      const january = await list({ from: '2026-01-01', to: '2026-01-31' });
      assert.equal(january.total, 30);
      assert.equal(january.events.at(-1).occurredAt, '2026-01-01T23:30:00.000Z');
      assert.equal((await list({ from: '2026-01-02', to: '2026-01-02' })).events[0].entityId, 'x0');
      assert.equal((await list({ to: '2026-01-01' })).total, 0);
      const properties = await list({ entityType: 'property' });
      assert.equal(properties.total, 50);
      assert.deepEqual(properties.entityTypes, ['property', 'tenant']);
      assert.equal((await list({ entityType: 'property', from: '2026-01-01', to: '2026-01-31' })).total, 6);
      assert.equal((await list({ entityType: 'tenant', limit: 5, offset: 3 })).events.length, 5);
      assert.equal((await list({ limit: 0 })).events.length, 1);
      assert.equal((await list(null)).events.length, 100);
      await refused(invoke, 'list_audit_events', { filter: { from: '2026-02-30' } }, 'INVARIANT:INVALID_DATE:from');
      await refused(invoke, 'list_audit_events', { filter: { limit: '5' } },
        'invalid args `filter` for command `list_audit_events`: invalid type: string "5", expected i64');
    });
  } finally {
    rmSync(template, { recursive: true, force: true });
  }
});
