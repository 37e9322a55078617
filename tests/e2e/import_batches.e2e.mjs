// Import batches through the real command channel: a tenants batch and a properties batch
// applied, listed and undone; a tenants batch that a lease keeps from being undone; a failing
// row that leaves nothing; and the snapshot of the records the import screen matches against.
import assert from 'node:assert/strict';

import { makeInvoke, ok, test, withBridge } from './harness.mjs';

async function refused(invoke, name, args) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  return r.text;
}

const batch = (entity, lists, asOf) => ({ entity, sourceLabel: `${entity}.csv`, asOf, ...lists });
const tenant = (line, lastName, firstName) => ({ line, input: { lastName, firstName } });

test('import batches applied, listed, undone and refused, and the snapshot', async ({ page }) => {
  await withBridge(null, async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await ok(invoke, 'save_organization', {
      input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
    const today = await ok(invoke, 'current_date', {});

    const empty = await ok(invoke, 'import_snapshot', {});
    assert.deepEqual(Object.keys(empty), ['charges', 'closings', 'countries', 'expenses', 'leases', 'owners',
      'ownerships', 'payments', 'properties', 'tenants']);
    assert.deepEqual(empty.properties, []);
    assert.ok(empty.countries.includes('BJ') && empty.countries.length > 200);

    const tenants = await ok(invoke, 'import_batch', {
      batch: batch('tenants', { tenants: [tenant(2, 'Mensah', 'Kofi'), tenant(3, 'Adjo', 'Ama')] }, today),
    });
    assert.equal(tenants.tenants, 2);
    assert.equal(tenants.journalEntries, 0);
    const properties = await ok(invoke, 'import_batch', {
      batch: batch('properties', {
        properties: [{ line: 2, ownerId: null, input: { name: 'Villa Azur', category: 'single', propertyType: 'apartment',
          city: 'Cotonou', countryCode: 'BJ', currency: 'XOF' } }],
      }, today),
    });
    assert.deepEqual([properties.properties, properties.units], [1, 1]);

    let list = await ok(invoke, 'list_import_batches', {});
    assert.deepEqual(list.map((b) => [b.id, b.entity, b.undoable, b.blocker]),
      [[properties.batchId, 'properties', true, null], [tenants.batchId, 'tenants', true, null]]);
    assert.deepEqual(list[0].report, properties);

    // The property and the unit its creation made are removed, with the reason of five letters.
    const undone = await ok(invoke, 'undo_import_batch', { input: { batchId: properties.batchId, reason: ' ééééé ' } });
    assert.equal(undone.undoReason, 'ééééé');
    assert.equal(undone.blocker, 'IMPORT_ALREADY_UNDONE');
    const audit = await ok(invoke, 'list_audit_events', { filter: { entityType: 'import' } });
    const event = audit.events.find((e) => e.action === 'batch_undone');
    assert.deepEqual(JSON.parse(event.details_json ?? event.detailsJson), { entity: 'properties', reason: 'ééééé', removed: 2 });
    assert.deepEqual((await ok(invoke, 'list_properties', {})), []);
    assert.equal(await refused(invoke, 'undo_import_batch', { input: { batchId: properties.batchId, reason: 'encore une fois' } }),
      'INVARIANT:IMPORT_ALREADY_UNDONE');

    // The tenants batch is blocked once one of its tenants holds a lease.
    const property = await ok(invoke, 'create_property', {
      input: { name: 'Cour Akpakpa', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
        currency: 'XOF' },
    });
    const snapshot = await ok(invoke, 'import_snapshot', {});
    const kofi = snapshot.tenants.find((t) => t.lastName === 'Mensah');
    await ok(invoke, 'create_lease', {
      input: { unitId: property.units[0].id, tenantId: kofi.id, startsOn: '2026-01-01', monthlyRentMinor: 80000 },
    });
    list = await ok(invoke, 'list_import_batches', {});
    assert.deepEqual(list.find((b) => b.id === tenants.batchId).blocker, 'IMPORT_UNDO_IN_USE:1');
    assert.equal(await refused(invoke, 'undo_import_batch', { input: { batchId: tenants.batchId, reason: 'Mauvais fichier' } }),
      'INVARIANT:IMPORT_UNDO_IN_USE:1');

    // A failing third row leaves neither the batch nor the rows before it.
    assert.equal(await refused(invoke, 'import_batch', {
      batch: batch('tenants', { tenants: [tenant(2, 'Sow', 'Awa'), tenant(3, 'Ba', 'Omar'), tenant(4, '  ', 'X')] }, today),
    }), 'INVARIANT:IMPORT_ROW:4|REQUIRED:lastName');
    assert.equal((await ok(invoke, 'list_import_batches', {})).length, 2);

    // The snapshot's lists: the property with its unit nested, the lease, the two tenants.
    const after = await ok(invoke, 'import_snapshot', {});
    assert.deepEqual(after.tenants.map((t) => t.lastName).sort(), ['Adjo', 'Mensah']);
    assert.deepEqual(after.properties.map((p) => [p.name, p.units.length, Object.keys(p).join(',')]),
      [['Cour Akpakpa', 1, 'archived,category,countryCode,currency,id,name,ownerId,propertyType,units']]);
    assert.deepEqual(Object.keys(after.properties[0].units[0]), ['archived', 'id', 'label', 'occupancyStatus', 'unitType']);
    assert.deepEqual(after.leases.map((l) => [l.tenantId, l.status, l.endsOn]), [[kofi.id, 'active', null]]);
    assert.equal(after.ownerships.length, 1);
    assert.equal(after.owners.length, 1);
  });
});
