// Leases through the bridge: creation with generated contract references, the one active lease
// of a unit, the order of the lease list and the change of terms, with the unit's occupancy and
// rent read from the database file after each step. Units and tenants are seeded by SQL (with
// the sqlite3 command-line program) into a database that a first bridge has migrated.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { makeInvoke, ok, startBridge, test, withBridge } from './harness.mjs';

const DB = 'quillmere.db';

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}

function sqlite(dataDir, sql, { json = false } = {}) {
  const args = json ? ['-json', path.join(dataDir, DB), sql] : [path.join(dataDir, DB), sql];
  const out = execFileSync('sqlite3', args, { encoding: 'utf8' });
  return json ? (out.trim() === '' ? [] : JSON.parse(out)) : out;
}

const SEED = `
INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, created_at, updated_at)
  SELECT 'p1', id, 'Résidence Soleil', 'multi', 'apartment_building', 'Cotonou', 'BJ', 'XOF', 'c', 'c' FROM organizations;
INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES
  ('p1-A', 'p1', 'A', 'apartment', 'c', 'c'), ('p1-B', 'p1', 'B', 'apartment', 'c', 'c'),
  ('p1-C', 'p1', 'C', 'apartment', 'c', 'c');
INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at)
  SELECT 't' || n, (SELECT id FROM organizations), 'Locataire', 'N' || n, 'c', 'c' FROM (SELECT 1 AS n UNION SELECT 2 UNION SELECT 3);
INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, ends_on, ended_at, monthly_rent_minor,
  charge_tracking_starts_on, contract_reference, created_at, updated_at)
  VALUES ('old', 'p1-C', 't3', 'ended', '2024-01-01', '2025-06-30', '2025-06-30', 90000, '2024-01-01', 'ANCIEN-1', 'c', 'c');
`;

// A data folder holding a migrated database with an organization, made by a bridge of its own.
async function migratedFolder(page) {
  const dir = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-leases-'));
  const bridge = startBridge(null, { dataDir: dir });
  try {
    const { baseUrl } = await bridge.ready;
    await page.goto(baseUrl);
    await ok(makeInvoke(page), 'save_organization', {
      input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
  } finally {
    await bridge.stop();
  }
  return dir;
}

test('two leases numbered in turn, one active lease per unit, the list order and an update', async ({ page, skip }) => {
  try {
    execFileSync('sqlite3', ['-version']);
  } catch {
    skip('the sqlite3 program is not installed');
  }
  const template = await migratedFolder(page);
  try {
    await withBridge(
      (dataDir) => {
        for (const f of [DB, `${DB}-wal`]) if (existsSync(path.join(template, f))) copyFileSync(path.join(template, f), path.join(dataDir, f));
        sqlite(dataDir, SEED);
      },
      async (baseUrl, dataDir) => {
        await page.goto(baseUrl);
        const invoke = makeInvoke(page);
        const unit = (id) =>
          sqlite(dataDir, `SELECT occupancy_status AS status, monthly_rent_minor AS rent, security_deposit_minor AS deposit FROM property_units WHERE id = '${id}'`, { json: true })[0];
        const year = new Date().toISOString().slice(0, 4);

        assert.deepEqual(unit('p1-A'), { status: 'vacant', rent: null, deposit: 0 });
        const a = await ok(invoke, 'create_lease', {
          input: { unitId: 'p1-A', tenantId: 't1', startsOn: '2026-01-01', monthlyRentMinor: 150000, securityDepositMinor: 300000 },
        });
        assert.equal(a.contractReference, `WF-BAIL-${year}-000001`);
        assert.equal(a.status, 'active');
        assert.equal(a.tenantName, 'N1 Locataire');
        assert.equal(a.propertyName, 'Résidence Soleil');
        assert.equal(a.currency, 'XOF');
        assert.equal(a.hasHistory, false);
        assert.deepEqual(unit('p1-A'), { status: 'occupied', rent: 150000, deposit: 300000 });

        const b = await ok(invoke, 'create_lease', {
          input: { unitId: 'p1-B', tenantId: 't2', startsOn: '2026-03-01', monthlyRentMinor: 120000, dueDay: 1 },
        });
        assert.equal(b.contractReference, `WF-BAIL-${year}-000002`);
        assert.deepEqual(unit('p1-B'), { status: 'occupied', rent: 120000, deposit: 0 });

        await refused(invoke, 'create_lease', { input: { unitId: 'p1-A', tenantId: 't3', startsOn: '2027-01-01', monthlyRentMinor: 1 } },
          'INVARIANT:unit already has an active lease');
        await refused(invoke, 'create_lease', { input: { unitId: 'p1-C', tenantId: 't3', startsOn: '2025-06-30', monthlyRentMinor: 1 } },
          'INVARIANT:LEASE_OVERLAP:2025-06-30');
        assert.deepEqual(unit('p1-A'), { status: 'occupied', rent: 150000, deposit: 300000 });
        assert.deepEqual(unit('p1-C'), { status: 'vacant', rent: null, deposit: 0 });

        const list = await ok(invoke, 'list_leases', {});
        assert.deepEqual(list.map((l) => l.id), [b.id, a.id, 'old']);
        assert.equal(Object.keys(list[0]).length, 31);

        const u = await ok(invoke, 'update_lease', { leaseId: a.id, input: { dueDay: 10, monthlyRentMinor: 175000 } });
        assert.equal(u.monthlyRentMinor, 175000);
        assert.equal(u.dueDay, 10);
        assert.equal(u.securityDepositMinor, 0);
        assert.equal(u.contractReference, a.contractReference);
        assert.deepEqual(unit('p1-A'), { status: 'occupied', rent: 175000, deposit: 0 });
        await refused(invoke, 'update_lease', { leaseId: 'old', input: { dueDay: 10, monthlyRentMinor: 1 } }, 'INVARIANT:LEASE_NOT_ACTIVE');
        await refused(invoke, 'update_lease', { leaseId: a.id, input: { dueDay: 10, monthlyRentMinor: 1, contractReference: b.contractReference } },
          `INVARIANT:LEASE_REFERENCE_TAKEN:${b.contractReference}`);
        assert.deepEqual((await ok(invoke, 'list_leases', {})).map((l) => l.id), [b.id, a.id, 'old']);

        const events = sqlite(dataDir, "SELECT action, details_json AS details FROM audit_events WHERE entity_type = 'lease' ORDER BY id", { json: true });
        assert.deepEqual(events.map((e) => e.action), ['created', 'created', 'updated']);
        assert.equal(events[2].details, '{"currency":"XOF","dueDay":10,"monthlyRentMinor":175000}');
      },
    );
  } finally {
    rmSync(template, { recursive: true, force: true });
  }
});
