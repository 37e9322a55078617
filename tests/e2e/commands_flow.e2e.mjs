// The first steps of a new installation through the real command channel: start-up payload,
// organization, usage profile, owners, today's date, time zones and an empty day.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { makeInvoke, ok, test, withBridge } from './harness.mjs';

const GEO_VERSION = readFileSync(new URL('../../resources/embed/geo/version.txt', import.meta.url), 'utf8').trim();

const ORG_KEYS = [
  'id', 'name', 'legalForm', 'countryCode', 'reportingCurrency', 'accountingStandard', 'fiscalYearStartMonth',
  'locale', 'timeZone', 'addressLine1', 'addressLine2', 'phone', 'email', 'registrationId', 'paperSize', 'logoPath',
  'signaturePath', 'stampPath', 'createdAt', 'updatedAt', 'usageProfile', 'profileConfirmedAt',
  'managementVatBasisPoints',
];
const OWNER_KEYS = [
  'id', 'kind', 'name', 'firstName', 'legalForm', 'registrationId', 'email', 'phone', 'addressLine1', 'addressLine2',
  'city', 'countryCode', 'notes', 'isSelf', 'createdAt', 'updatedAt', 'archivedAt', 'displayName', 'propertyCount',
];
const BOOTSTRAP_KEYS = [
  'organization', 'databasePath', 'appVersion', 'today', 'geoDatasetVersion', 'startupNotice', 'security', 'updates',
  'structureIssues', 'platform', 'geoNotice',
];
const ENDPOINT = 'https://updates.quillmere.app/updates/latest.json';
const TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

const todayIn = (zone) => new Intl.DateTimeFormat('en-CA', { timeZone: zone }).format(new Date());

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}

const flow = {};

test('bootstrap without an organization', async ({ invoke, dataDir }) => {
  const b = await ok(invoke, 'bootstrap', {});
  assert.deepEqual(Object.keys(b), BOOTSTRAP_KEYS);
  assert.equal(b.organization, null);
  assert.equal(b.databasePath, path.join(dataDir, 'quillmere.db'));
  assert.equal(b.appVersion, '2.1.0');
  assert.match(b.today, /^\d{4}-\d{2}-\d{2}$/);
  assert.equal(b.geoDatasetVersion, GEO_VERSION);
  assert.equal(b.startupNotice, null);
  assert.deepEqual(b.security, { encrypted: false, locked: false, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 });
  assert.deepEqual(b.updates, { autoCheck: false, endpoint: ENDPOINT, defaultEndpoint: ENDPOINT, lastCheckedAt: null, lastResult: null });
  assert.deepEqual(b.structureIssues, []);
  assert.equal(b.platform, 'linux');
  assert.equal(b.geoNotice, null);
});

test('save_organization creates the organization', async ({ invoke }) => {
  await refused(invoke, 'set_usage_profile', { input: { usageProfile: 'manager' } }, 'NOT_FOUND:organization');
  await refused(invoke, 'save_organization', { input: { name: 'Agence', countryCode: 'BJ' } },
    'invalid args `input` for command `save_organization`: missing field `reportingCurrency`');
  await refused(invoke, 'save_organization',
    { input: { name: ' A ', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' } },
    'INVARIANT:ORGANIZATION_NAME_TOO_SHORT:name');
  const org = await ok(invoke, 'save_organization', {
    input: { name: '  Agence Sud ', countryCode: 'bj', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', legalForm: ' ' },
  });
  assert.deepEqual(Object.keys(org), ORG_KEYS);
  assert.match(org.createdAt, TIMESTAMP);
  assert.deepEqual(org, {
    id: org.id, name: 'Agence Sud', legalForm: null, countryCode: 'BJ', reportingCurrency: 'XOF',
    accountingStandard: 'SYSCOHADA', fiscalYearStartMonth: 1, locale: 'fr', timeZone: 'Africa/Porto-Novo',
    addressLine1: null, addressLine2: null, phone: null, email: null, registrationId: null, paperSize: 'a4',
    logoPath: null, signaturePath: null, stampPath: null, createdAt: org.createdAt, updatedAt: org.createdAt,
    usageProfile: 'owner', profileConfirmedAt: null, managementVatBasisPoints: 0,
  });
  flow.org = org;
});

test('bootstrap answers the organization and its today', async ({ invoke }) => {
  const b = await ok(invoke, 'bootstrap', {});
  assert.deepEqual(b.organization, flow.org);
  assert.equal(b.today, todayIn('Africa/Porto-Novo'));
});

test('set_usage_profile chooses the manager profile', async ({ invoke }) => {
  await refused(invoke, 'create_owner', { input: { kind: 'person', name: 'Koffi' } }, 'INVARIANT:PROFILE_MANAGER_REQUIRED');
  await refused(invoke, 'set_usage_profile', { input: { usageProfile: 'Manager' } }, 'INVARIANT:UNKNOWN_VALUE:usageProfile');
  await refused(invoke, 'set_usage_profile', { input: { usageProfile: 'manager', managementVatBasisPoints: 10001 } },
    'INVARIANT:OUT_OF_RANGE:managementVatBasisPoints');
  const org = await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager', managementVatBasisPoints: 1800 } });
  assert.equal(org.usageProfile, 'manager');
  assert.equal(org.managementVatBasisPoints, 1800);
  assert.match(org.profileConfirmedAt, TIMESTAMP);
  assert.equal(org.updatedAt, org.profileConfirmedAt);
  assert.deepEqual({ ...org, usageProfile: 'owner', managementVatBasisPoints: 0, profileConfirmedAt: null, updatedAt: flow.org.updatedAt }, flow.org);
});

test('create_owner, update_owner and archive_owner', async ({ invoke }) => {
  await refused(invoke, 'create_owner', {}, 'invalid args `input` for command `create_owner`: command create_owner missing required key input');
  await refused(invoke, 'create_owner', { input: { kind: 'Person', name: 'Koffi' } }, 'INVARIANT:UNKNOWN_VALUE:kind');
  const created = await ok(invoke, 'create_owner', {
    input: { kind: 'person', name: ' Koffi ', firstName: 'Awa', countryCode: ' bj ', email: '' },
  });
  assert.deepEqual(Object.keys(created), OWNER_KEYS);
  assert.deepEqual(created, {
    id: created.id, kind: 'person', name: 'Koffi', firstName: 'Awa', legalForm: null, registrationId: null, email: null,
    phone: null, addressLine1: null, addressLine2: null, city: null, countryCode: 'BJ', notes: null, isSelf: false,
    createdAt: created.createdAt, updatedAt: created.createdAt, archivedAt: null, displayName: 'Awa Koffi', propertyCount: 0,
  });

  await refused(invoke, 'update_owner', { id: 'nobody', input: { kind: 'person', name: 'X' } }, 'NOT_FOUND:owner');
  const updated = await ok(invoke, 'update_owner', {
    id: created.id, input: { kind: 'company', name: 'Koffi', legalForm: 'SARL', countryCode: 'BJ' },
  });
  assert.deepEqual(updated, {
    ...created, kind: 'company', firstName: null, legalForm: 'SARL', updatedAt: updated.updatedAt, displayName: 'Koffi (SARL)',
  });

  const b = await ok(invoke, 'bootstrap', {});
  assert.equal(b.organization.usageProfile, 'manager');
  const selfId = await selfOwnerId(invoke, created.id);
  if (selfId) await refused(invoke, 'archive_owner', { id: selfId }, 'INVARIANT:OWNER_IS_SELF');
  const archived = await ok(invoke, 'archive_owner', { id: created.id });
  assert.match(archived.archivedAt, TIMESTAMP);
  assert.deepEqual(archived, { ...updated, archivedAt: archived.archivedAt, updatedAt: archived.archivedAt });
  const again = await ok(invoke, 'archive_owner', { id: created.id });
  assert.equal(again.archivedAt, archived.archivedAt);
  await refused(invoke, 'archive_owner', { id: 'nobody' }, 'NOT_FOUND:owner');
});

// The self owner's id, when the owners list is served; none otherwise.
async function selfOwnerId(invoke, otherId) {
  const r = await invoke('list_owners', { includeArchived: true });
  if (r.status !== 200) return null;
  const self = r.json.find((o) => o.isSelf);
  assert.ok(self && self.id !== otherId);
  return self.id;
}

test('current_date and list_time_zones', async ({ invoke }) => {
  assert.equal(await ok(invoke, 'current_date', {}), todayIn('Africa/Porto-Novo'));
  const bj = await ok(invoke, 'list_time_zones', { countryCode: 'BJ' });
  assert.deepEqual(Object.keys(bj), ['country', 'all']);
  assert.deepEqual(bj.country, ['Africa/Porto-Novo']);
  const none = await ok(invoke, 'list_time_zones', { countryCode: null });
  assert.deepEqual(none.country, []);
  assert.deepEqual(none.all, bj.all);
  assert.ok(none.all.length > 300);
  assert.deepEqual([...none.all].sort(), none.all);
  // Every zone and alias an organization may be saved with, top-level names included.
  for (const z of ['Africa/Porto-Novo', 'UTC', 'GMT', 'CET']) assert.ok(none.all.includes(z), z);
  assert.ok(!none.all.includes('localtime'));
  await refused(invoke, 'list_time_zones', { countryCode: 229 },
    'invalid args `countryCode` for command `list_time_zones`: invalid type: integer `229`, expected a string');
});

test('search_cities and list_countries over the built-in reference', async ({ invoke }) => {
  const found = await ok(invoke, 'search_cities', { countryCode: 'BJ', query: 'PORTO', limit: 12 });
  assert.equal(found[0].name, 'Porto-Novo');
  assert.deepEqual(Object.keys(found[0]), ['geonameid', 'countryCode', 'name', 'admin1Name', 'admin1NameFr', 'population', 'timeZone']);
  const paris = await ok(invoke, 'search_cities', { countryCode: 'FR', query: 'paris' });
  assert.equal(paris[0].name, 'Paris');
  assert.equal(paris[0].timeZone, 'Europe/Paris');
  assert.ok(paris.length <= 20);
  assert.deepEqual(await ok(invoke, 'search_cities', { countryCode: 'FR', query: '%' }), []);
  assert.deepEqual(await ok(invoke, 'search_cities', { countryCode: 'fr', query: 'paris' }), []);
  const countries = await ok(invoke, 'list_countries', {});
  const benin = countries.find((c) => c.iso2 === 'BJ');
  assert.deepEqual(Object.keys(benin), ['iso2', 'iso3', 'nameEn', 'nameFr', 'continent', 'currency', 'currencyName', 'phone', 'capital']);
  assert.equal(benin.nameFr, 'Bénin');
  assert.equal(benin.currency, 'XOF');
  const names = countries.map((c) => c.nameFr);
  assert.deepEqual(names, [...names].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b))));
});

test('day_operations on an empty day', async ({ invoke }) => {
  assert.deepEqual(await ok(invoke, 'day_operations', { date: '2026-3-7', ownerId: null }),
    { date: '2026-03-07', receipts: [], reversals: [], expenses: [], charges: [] });
  await refused(invoke, 'day_operations', { date: '2026-02-30' }, 'INVARIANT:INVALID_DATE:date');
  await refused(invoke, 'day_operations', {}, 'invalid args `date` for command `day_operations`: command day_operations missing required key date');
});

test('with no database open (a key file beside it) every database command answers LOCKED', async ({ page }) => {
  await withBridge((dir) => writeFileSync(path.join(dir, 'quillmere.db.security.json'), '{}'), async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    const b = await ok(invoke, 'bootstrap', {});
    assert.equal(b.organization, null);
    assert.equal(b.security.encrypted, true);
    assert.equal(b.security.locked, true);
    await refused(invoke, 'current_date', {}, 'LOCKED');
    // Values that need no stored data are checked only once the database is reached.
    await refused(invoke, 'day_operations', { date: '2026-02-30' }, 'LOCKED');
    await refused(invoke, 'set_usage_profile', { input: { usageProfile: 'nobody' } }, 'LOCKED');
    // A missing argument is refused before the lock.
    await refused(invoke, 'day_operations', {}, 'invalid args `date` for command `day_operations`: command day_operations missing required key date');
  });
});
