// The tenant directory through the real command channel: creation with normalised contacts,
// unique contacts among current tenants, update, personal details, deletion and archiving.
// The lease that makes a tenant archived instead of deleted is seeded in the stored database,
// since no command of the directory writes one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { makeInvoke, ok, startBridge, test } from './harness.mjs';

async function refusedWith(invoke, name, args, prefix) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.ok(r.text.startsWith(prefix), `${name}: ${r.text}`);
}
const sql = (dir, statement) =>
  execFileSync('sqlite3', ['-json', path.join(dir, 'quillmere.db'), statement], { encoding: 'utf8' });

// Runs `fn` against a bridge on the kept folder `dir`, once `prepare` has set it up.
async function runOn(dir, prepare, fn) {
  const bridge = startBridge(prepare, { dataDir: dir });
  try {
    const { baseUrl } = await bridge.ready;
    await fn(baseUrl);
  } finally {
    await bridge.stop();
  }
}

const ORG = { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' };

test('a tenant is created, kept unique, updated, given details and deleted or archived', async ({ page }) => {
  // One data folder for two runs of the program, kept between them.
  const dir = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-tenants-'));
  let first;
  // A first run records the organization and two tenants.
  await runOn(dir, null, async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await ok(invoke, 'save_organization', { input: ORG });
    first = await ok(invoke, 'create_tenant', {
      input: { lastName: ' Koffi ', firstName: 'Awa', email: '  Awa.Koffi@Exemple.BJ ', phoneE164: '+2299700', notes: '' },
    });
    assert.equal(Object.keys(first).length, 20);
    assert.equal(first.email, 'awa.koffi@exemple.bj');
    assert.equal(first.lastName, 'Koffi');
    assert.equal(first.notes, '');
    await refusedWith(invoke, 'create_tenant', { input: { lastName: 'X', firstName: 'Y', email: 'AWA.KOFFI@exemple.bj' } }, 'CONFLICT:TENANT_EMAIL|');
    await refusedWith(invoke, 'create_tenant', { input: { lastName: 'X', firstName: 'Y', phoneE164: '+229970' } }, 'INVARIANT:PHONE_FORMAT:phoneE164');

    const updated = await ok(invoke, 'update_tenant', {
      tenantId: first.id,
      input: { lastName: 'Koffi', firstName: 'Awa Marie', email: 'awa.koffi@exemple.bj', phoneE164: '+22997000000' },
    });
    assert.equal(updated.firstName, 'Awa Marie');
    assert.equal(updated.phoneE164, '+22997000000');
    const detailed = await ok(invoke, 'update_tenant_details', {
      tenantId: first.id,
      input: { profession: ' Juriste ', guarantorPhone: '+229 97-00.00.01', idDocumentType: 'passport', idDocumentNumber: 'B123' },
    });
    assert.equal(detailed.profession, 'Juriste');
    assert.equal(detailed.guarantorPhone, '+22997000001');
    await refusedWith(invoke, 'update_tenant_details', { tenantId: first.id, input: { idDocumentNumber: 'B123' } }, 'INVARIANT:REQUIRED:idDocumentType');

    const bare = await ok(invoke, 'create_tenant', { input: { lastName: 'Ballo', firstName: 'Ine' } });
    assert.deepEqual(await ok(invoke, 'delete_tenant', { tenantId: bare.id }), { deleted: true, archived: false });
    await refusedWith(invoke, 'delete_tenant', { tenantId: bare.id }, 'NOT_FOUND:tenant');
    assert.deepEqual((await ok(invoke, 'list_tenants', {})).map((t) => t.id), [first.id]);
    const facts = await ok(invoke, 'tenant_facts', { tenantId: first.id, ownerId: null });
    assert.deepEqual(facts.leases, []);
  });

  // The second run starts from those books with a cancelled lease of the first tenant.
  await runOn(
    dir,
    () => {
      const org = JSON.parse(sql(dir, 'SELECT id FROM organizations'))[0].id;
      sql(
        dir,
        `INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, created_at, updated_at)
           VALUES ('p1', '${org}', 'Villa', 'single', 'apartment', 'Cotonou', 'BJ', 'XOF', 'c', 'c');
         INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES ('u1', 'p1', 'A', 'apartment', 'c', 'c');
         INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, created_at, updated_at)
           VALUES ('l1', 'u1', '${first.id}', 'cancelled', '2026-01-01', 100000, '2026-01-01', 'c', 'c');`,
      );
    },
    async (baseUrl) => {
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      assert.deepEqual(await ok(invoke, 'delete_tenant', { tenantId: first.id }), { deleted: false, archived: true });
      const facts = await ok(invoke, 'tenant_facts', { tenantId: first.id });
      assert.deepEqual(facts.leases.map((l) => [l.id, l.status]), [['l1', 'cancelled']]);
      assert.deepEqual(await ok(invoke, 'all_tenant_facts', {}), []);
      // Archived, the first tenant no longer holds its address.
      const again = await ok(invoke, 'create_tenant', { input: { lastName: 'Autre', firstName: 'A', email: 'AWA.KOFFI@EXEMPLE.BJ' } });
      assert.equal(again.email, 'awa.koffi@exemple.bj');
      await refusedWith(invoke, 'update_tenant', { tenantId: first.id, input: { lastName: 'K', firstName: 'A' } }, 'NOT_FOUND:tenant');

      // No audit event carries a contact or a detail value.
      const events = JSON.parse(sql(dir, "SELECT action, details_json FROM audit_events WHERE entity_type = 'tenant' ORDER BY id"));
      assert.deepEqual(events.map((e) => e.action), ['created', 'updated', 'details_updated', 'created', 'deleted', 'archived', 'created']);
      for (const e of events) {
        for (const value of ['exemple', '+229', 'Juriste', 'B123']) assert.ok(!e.details_json.includes(value), e.details_json);
      }
      assert.equal(events[2].details_json, '{"fields":["profession","guarantorPhone","idDocumentType","idDocumentNumber"]}');
    },
  );
  rmSync(dir, { recursive: true, force: true });
});
