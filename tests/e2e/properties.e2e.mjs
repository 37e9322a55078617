// Properties and units through the real command channel: a single and a multi-unit property
// created, edited, archived, restored and deleted, units edited, archived and deleted; then, on a
// copy of that data with a seeded active lease and a cancelled charge, the refusals that need them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { makeInvoke, ok, test, withBridge } from './harness.mjs';

const PROPERTY_KEYS = [
  'id', 'organizationId', 'name', 'category', 'propertyType', 'addressLine1', 'addressLine2', 'city', 'cityGeonameid',
  'admin1Name', 'admin1NameFr', 'countryCode', 'countryNameFr', 'countryNameEn', 'currency', 'acquisitionDate',
  'acquisitionCostMinor', 'acquisitionFeesMinor', 'worksMinor', 'currentValueMinor', 'valuationDate', 'notes',
  'createdAt', 'updatedAt', 'archivedAt', 'hasHistory', 'units', 'archivedUnits', 'structureIssue', 'ownerId',
  'ownerName',
];

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.ok(r.text.startsWith(error), `${name}: ${r.text}`);
}
// Reads the database beside a running bridge (WAL lets a second reader in).
const sql = (dataDir, query) =>
  execFileSync('sqlite3', ['-json', path.join(dataDir, 'quillmere.db'), query], { encoding: 'utf8' }).trim();
const rows = (dataDir, query) => { const t = sql(dataDir, query); return t === '' ? [] : JSON.parse(t); };

const single = (over = {}) => ({
  name: 'Villa Azur', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
  ...over,
});
const editOf = (p, over = {}) => ({
  name: p.name, category: p.category, propertyType: p.propertyType, city: p.city, countryCode: p.countryCode,
  currency: p.currency, ...over,
});

const flow = {};

test('a single and a multi-unit property are created', async ({ invoke }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
  });
  const s = await ok(invoke, 'create_property', { input: single({ name: ' Villa Azur ' }), ownerId: null });
  assert.deepEqual(Object.keys(s), PROPERTY_KEYS);
  assert.equal(s.name, 'Villa Azur');
  assert.equal(s.units.length, 1);
  assert.equal(s.units[0].label, 'Villa Azur');
  assert.equal(s.units[0].unitType, 'apartment');
  assert.equal(s.structureIssue, null);
  assert.equal(s.ownerName, 'Agence Sud');
  const m = await ok(invoke, 'create_property', {
    input: single({
      name: 'Cour Akpakpa', category: 'multi', propertyType: 'rental_house',
      units: [{ label: 'Ch 1' }, { label: 'Ch 2', monthlyRentMinor: 30000, surfaceM2: 12 }, { label: 'Ch 3' }],
    }),
  });
  assert.deepEqual(m.units.map((u) => [u.label, u.unitType]), [['Ch 1', 'room'], ['Ch 2', 'room'], ['Ch 3', 'room']]);
  assert.equal(m.units[1].surfaceM2, 12);
  await refused(invoke, 'create_property', { input: single({ name: ' A ' }) }, 'INVARIANT:TOO_SHORT:name|2');
  await refused(invoke, 'create_property', { input: single({ category: 'multi', propertyType: 'rental_house' }) },
    'INVARIANT:MULTI_UNIT_MIN_TWO');
  const list = await ok(invoke, 'list_properties', {});
  assert.deepEqual(list.map((p) => p.id), [m.id, s.id]);
  Object.assign(flow, { s, m });
});

test('the single property is edited and its event says what changed', async ({ invoke, dataDir }) => {
  const p = await ok(invoke, 'update_property', {
    propertyId: flow.s.id, input: editOf(flow.s, { name: 'Villa Bleue', propertyType: 'villa', notes: 'Vue mer' }),
  });
  assert.equal(p.name, 'Villa Bleue');
  assert.equal(p.units[0].unitType, 'villa');
  assert.equal(p.notes, 'Vue mer');
  const events = rows(dataDir, `SELECT details_json FROM audit_events WHERE entity_id = '${flow.s.id}' AND action = 'updated'`);
  assert.deepEqual(events.map((e) => e.details_json),
    ['{"name":"Villa Bleue","propertyType":{"from":"apartment","to":"villa"}}']);
  await refused(invoke, 'update_property', { propertyId: flow.s.id, input: editOf(p, { category: 'multi' }) },
    'INVARIANT:PROPERTY_RESTRUCTURE_REQUIRED');
  flow.s = p;
});

test('units are edited, archived and deleted; a property archived, restored and deleted', async ({ invoke, dataDir }) => {
  const [c1, c2, c3] = flow.m.units;
  const u = await ok(invoke, 'update_unit', {
    unitId: c1.id, input: { label: ' Chambre 1 ', unitType: 'studio', occupancyStatus: 'unavailable', monthlyRentMinor: 25000 },
  });
  assert.deepEqual([u.label, u.unitType, u.occupancyStatus, u.monthlyRentMinor], ['Chambre 1', 'studio', 'unavailable', 25000]);
  await refused(invoke, 'update_unit', { unitId: c1.id, input: { label: 'Ch 2' } }, 'CONFLICT:UNIT_LABEL|');
  const archived = await ok(invoke, 'archive_unit', { unitId: c3.id });
  assert.notEqual(archived.archivedAt, null);
  await refused(invoke, 'delete_unit', { unitId: c2.id }, 'INVARIANT:UNIT_REMOVAL_BREAKS_MULTI');
  const back = await ok(invoke, 'unarchive_unit', { unitId: c3.id });
  assert.equal(back.archivedAt, null);
  assert.deepEqual(await ok(invoke, 'delete_unit', { unitId: c3.id }), { deleted: true, archived: false });
  await refused(invoke, 'delete_unit', { unitId: flow.s.units[0].id }, 'INVARIANT:LAST_UNIT');

  assert.equal(await ok(invoke, 'archive_property', { propertyId: flow.s.id }), null);
  assert.deepEqual((await ok(invoke, 'list_properties', {})).map((p) => p.id), [flow.m.id]);
  const all = await ok(invoke, 'list_properties', { includeArchived: true });
  assert.deepEqual(all.map((p) => p.id), [flow.m.id, flow.s.id]);
  const restored = await ok(invoke, 'unarchive_property', { propertyId: flow.s.id });
  assert.equal(restored.archivedAt, null);
  await refused(invoke, 'unarchive_property', { propertyId: flow.s.id }, 'NOT_FOUND:property');

  const extra = await ok(invoke, 'create_property', { input: single({ name: 'Parcelle', propertyType: 'land' }) });
  assert.deepEqual(await ok(invoke, 'delete_property', { propertyId: extra.id }), { deleted: true, archived: false });
  assert.deepEqual(rows(dataDir, `SELECT count(*) AS n FROM property_units WHERE property_id = '${extra.id}'`), [{ n: 0 }]);
  const actions = rows(dataDir, `SELECT action FROM audit_events WHERE entity_id = '${extra.id}' ORDER BY id`);
  assert.deepEqual(actions.map((a) => a.action), ['created', 'deleted']);
});

test('with an active lease and a cancelled charge, the refusals that need them', async ({ page, dataDir }) => {
  const org = rows(dataDir, 'SELECT id FROM organizations')[0].id;
  const leased = flow.m.units[1].id;
  const stamp = "'2026-01-01T00:00:00.000Z'";
  const seed = (dir) => {
    // A copy of the shared data, with the rows that no command of these screens writes.
    sql(dataDir, `VACUUM INTO '${path.join(dir, 'quillmere.db').replaceAll("'", "''")}'`);
    sql(dir, `INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at)
                VALUES ('t1', '${org}', 'Ade', 'Koffi', ${stamp}, ${stamp});
              INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on,
                created_at, updated_at) VALUES ('l1', '${leased}', 't1', 'active', '2026-01-01', 30000, '2026-01-01', ${stamp}, ${stamp});
              UPDATE property_units SET occupancy_status = 'occupied' WHERE id = '${leased}';
              INSERT INTO charges (id, property_id, category, description, currency, amount_minor, due_date, status,
                created_at, updated_at) VALUES ('c1', '${flow.s.id}', 'other', 'Frais', 'XOF', 1000, '2026-01-05', 'cancelled', ${stamp}, ${stamp});`);
  };
  await withBridge(seed, async (baseUrl, dir) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await refused(invoke, 'archive_property', { propertyId: flow.m.id }, 'INVARIANT:cannot archive a property with active leases');
    await refused(invoke, 'archive_unit', { unitId: leased }, 'INVARIANT:UNIT_HAS_ACTIVE_LEASE');
    await refused(invoke, 'update_unit', { unitId: leased, input: { label: 'Ch 2', occupancyStatus: 'vacant' } },
      'INVARIANT:UNIT_OCCUPIED');
    const kept = await ok(invoke, 'update_unit', { unitId: leased, input: { label: 'Ch 2', occupancyStatus: 'occupied' } });
    assert.equal(kept.occupancyStatus, 'occupied');
    await refused(invoke, 'delete_unit', { unitId: leased }, 'INVARIANT:UNIT_HAS_HISTORY');
    await refused(invoke, 'delete_property', { propertyId: flow.s.id }, 'INVARIANT:PROPERTY_HAS_HISTORY');
    await refused(invoke, 'update_property', { propertyId: flow.s.id, input: editOf(flow.s, { currency: 'EUR' }) },
      'INVARIANT:CURRENCY_LOCKED');
    const same = await ok(invoke, 'update_property', { propertyId: flow.s.id, input: editOf(flow.s, { name: 'Villa Rose' }) });
    assert.equal(same.currency, 'XOF');
    assert.equal(same.hasHistory, true);
    assert.deepEqual(rows(dir, "SELECT count(*) AS n FROM audit_events WHERE action = 'archived' AND entity_type = 'property'"),
      [{ n: 1 }]);
  });
});
