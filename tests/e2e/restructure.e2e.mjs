// The restructuring of properties through the bridge: a single property with a lease turned into
// three units keeping the lease, another ending it (its later rent reversed), a multi-unit
// property turned back into one unit deleting and archiving the others, and the refusals; each
// checked against the units, the leases and the journal read back.
import assert from 'node:assert/strict';

import { makeInvoke, ok, test, withBridge } from './harness.mjs';

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}

const line = (role, code, side, amount, leaseId = null) => ({ role, accountCode: code, [side]: amount, leaseId });

test('single to multi keeping or ending the lease, multi to single, and the refusals', async ({ page }) => {
  await withBridge(null, async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await ok(invoke, 'save_organization', {
      input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
    await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
    const single = (name) => ok(invoke, 'create_property', {
      input: { name, category: 'single', propertyType: 'house', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: [{ label: 'Maison', monthlyRentMinor: 90000 }] },
    });
    await single('Maison Akpakpa');
    await single('Maison Fidjrossè');
    const property = async (name) => (await ok(invoke, 'list_properties', {})).find((p) => p.name === name);
    const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
    const other = await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Marc' } });
    const a = await property('Maison Akpakpa');
    const b = await property('Maison Fidjrossè');
    const keepLease = await ok(invoke, 'create_lease', { input: { unitId: a.units[0].id, tenantId: tenant.id, startsOn: '2026-01-01', monthlyRentMinor: 90000 } });
    const endLease = await ok(invoke, 'create_lease', { input: { unitId: b.units[0].id, tenantId: other.id, startsOn: '2026-01-01', monthlyRentMinor: 90000 } });
    // A rent of a period after the end on the second lease, with its entry.
    const { chargeIds: [later] } = await ok(invoke, 'insert_charges', {
      items: [{
        charge: { propertyId: b.id, unitId: endLease.unitId, leaseId: endLease.id, category: 'rent', description: 'Loyer 2026-04', currency: 'XOF', amountMinor: 90000, dueDate: '2026-04-05', periodStart: '2026-04-01', periodEnd: '2026-04-30', source: 'generated' },
        entry: { entryDate: '2026-04-01', currency: 'XOF', description: 'Loyer', sourceType: '', sourceId: '', propertyId: b.id, lines: [line('tenant_receivable', '411', 'debitMinor', 90000, endLease.id), line('rent_revenue', '7073', 'creditMinor', 90000)] },
      }],
      asOf: '2026-03-01',
    });
    const receivable = async () => (await ok(invoke, 'list_journal', { filter: {} }))
      .filter((l) => l.role === 'tenant_receivable').reduce((s, l) => s + (l.debitMinor ?? 0) - (l.creditMinor ?? 0), 0);
    assert.equal(await receivable(), 90000);

    const toMulti = (p, unit) => ({
      input: {
        propertyId: p.id, targetPropertyType: 'rental_house',
        existingUnits: [{ unitId: p.units[0].id, label: 'Ch 1', unitType: '', ...unit }],
        newUnits: [{ label: 'Ch 2' }, { label: 'Ch 3', monthlyRentMinor: 30000 }],
      },
    });
    await refused(invoke, 'restructure_property', { input: { propertyId: a.id, targetPropertyType: 'villa' } }, 'INVARIANT:RESTRUCTURE_SAME_CATEGORY');
    await refused(invoke, 'restructure_property', toMulti(a, {}), 'INVARIANT:RESTRUCTURE_LEASE_DECISION_REQUIRED');
    await refused(invoke, 'restructure_property', { input: { ...toMulti(a, { leaseDecision: 'keep' }).input, newUnits: [] } }, 'INVARIANT:MULTI_UNIT_MIN_TWO');

    // Keep: the lease stays on the first unit, now a room among three.
    const kept = await ok(invoke, 'restructure_property', toMulti(a, { leaseDecision: 'keep', monthlyRentMinor: 1 }));
    assert.deepEqual(kept.endedLeases, []);
    assert.equal(kept.property.category, 'multi');
    assert.deepEqual(kept.property.units.map((u) => [u.label, u.unitType, u.occupancyStatus, u.monthlyRentMinor]),
      [['Ch 1', 'room', 'occupied', 90000], ['Ch 2', 'room', 'vacant', null], ['Ch 3', 'room', 'vacant', 30000]]);

    // End: the lease ended on 2026-03-31 with its later rent reversed, the unit vacant at its new rent.
    const cancellations = [{
      chargeId: later,
      entry: { entryDate: '2026-03-31', currency: 'XOF', description: 'Annulation — Loyer 2026-04 — Bail clos — restructuration du bien', sourceType: 'charge_cancellation', sourceId: later, propertyId: b.id, lines: [line('rent_revenue', '7073', 'debitMinor', 90000), line('tenant_receivable', '411', 'creditMinor', 90000, endLease.id)] },
    }];
    await refused(invoke, 'restructure_property', toMulti(b, { leaseDecision: 'end', endLease: { leaseId: endLease.id, endedOn: '2026-03-31' } }),
      'INVARIANT:CHARGE_CANCELLATIONS_MISMATCH');
    const ended = await ok(invoke, 'restructure_property',
      toMulti(b, { leaseDecision: 'end', endLease: { leaseId: endLease.id, endedOn: '2026-03-31', cancellations }, monthlyRentMinor: 35000 }));
    assert.deepEqual(ended.endedLeases.map((l) => [l.id, l.status, l.endsOn]), [[endLease.id, 'ended', '2026-03-31']]);
    assert.deepEqual(ended.property.units.map((u) => [u.label, u.occupancyStatus, u.monthlyRentMinor]),
      [['Ch 1', 'vacant', 35000], ['Ch 2', 'vacant', null], ['Ch 3', 'vacant', 30000]]);
    assert.equal(await receivable(), 0);

    // Back to one unit: the leased room kept, one room deleted, one archived.
    const [first, second, third] = kept.property.units;
    await refused(invoke, 'restructure_property', { input: { propertyId: a.id, targetPropertyType: 'house', keepUnitId: second.id, deleteUnitIds: [third.id], archiveUnitIds: [first.id] } },
      'INVARIANT:RESTRUCTURE_LEASE_NOT_ON_KEPT_UNIT:Ch 1');
    await refused(invoke, 'restructure_property', { input: { propertyId: a.id, targetPropertyType: 'house', keepUnitId: first.id, deleteUnitIds: [second.id] } },
      'INVARIANT:RESTRUCTURE_UNITS_MISMATCH');
    const back = await ok(invoke, 'restructure_property', {
      input: { propertyId: a.id, targetPropertyType: 'house', keepUnitId: first.id, keptUnitLabel: 'Maison', deleteUnitIds: [second.id], archiveUnitIds: [third.id] },
    });
    assert.equal(back.property.category, 'single');
    assert.deepEqual(back.property.units.map((u) => [u.id, u.label, u.unitType, u.occupancyStatus]), [[first.id, 'Maison', 'house', 'occupied']]);
    const leases = await ok(invoke, 'list_leases', {});
    assert.deepEqual(leases.find((l) => l.id === keepLease.id).status, 'active');
    const all = await ok(invoke, 'list_properties', { includeArchived: true });
    assert.deepEqual(all.find((p) => p.id === a.id).archivedUnits.map((u) => u.label), ['Ch 3']);
  });
});
