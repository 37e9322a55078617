// A lease's end, the settlement of its deposit and the cancellation of a lease created in error,
// through the bridge. After each step the unit's occupancy, the deposit figures of the lease and
// the journal's tenant receivable and deposit liability are read back and matched to the records.
import assert from 'node:assert/strict';

import { makeInvoke, ok, test, withBridge } from './harness.mjs';

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}

const CODES = { tenant_receivable: '411', rent_revenue: '7073', security_deposit_liability: '165', cash: '571', other_revenue: '758' };
const line = (role, side, amount, leaseId = null) => ({ role, accountCode: CODES[role], [side]: amount, leaseId });
const entry = (date, description, lines) => ({
  entryDate: date, currency: 'XOF', description, sourceType: '', sourceId: 'pending', propertyId: 'p', lines,
});

test('end a lease with its cancellations, settle its deposit, cancel a lease created in error', async ({ page }) => {
  await withBridge(null, async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await ok(invoke, 'save_organization', {
      input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
    await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
    const today = await ok(invoke, 'current_date', {});
    await ok(invoke, 'create_property', {
      input: {
        name: 'Villa Les Palmiers', category: 'multi', propertyType: 'apartment_building', city: 'Cotonou', countryCode: 'BJ',
        currency: 'XOF', units: [{ label: 'A1', unitType: 'apartment' }, { label: 'B1', unitType: 'apartment' }],
      },
    });
    const [property] = await ok(invoke, 'list_properties', {});
    const unitOf = (label) => property.units.find((u) => u.label === label);
    const t1 = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
    const t2 = await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Marc' } });
    const lease = await ok(invoke, 'create_lease', {
      input: { unitId: unitOf('A1').id, tenantId: t1.id, startsOn: '2026-01-01', dueDay: 5, monthlyRentMinor: 100000, securityDepositMinor: 500000 },
    });
    const wrong = await ok(invoke, 'create_lease', {
      input: { unitId: unitOf('B1').id, tenantId: t2.id, startsOn: '2026-02-01', monthlyRentMinor: 80000, securityDepositMinor: 160000 },
    });

    // What the records say and what the journal says.
    const occupancy = async () =>
      Object.fromEntries((await ok(invoke, 'list_properties', {}))[0].units.map((u) => [u.label, u.occupancyStatus]));
    const check = async () => {
      const lines = await ok(invoke, 'list_journal', { filter: {} });
      const sum = (role) => lines.filter((l) => l.role === role).reduce((s, l) => s + (l.debitMinor ?? 0) - (l.creditMinor ?? 0), 0);
      const credit = (role) => lines.filter((l) => l.role === role).reduce((s, l) => s + (l.creditMinor ?? 0) - (l.debitMinor ?? 0), 0);
      const charges = await ok(invoke, 'list_charges', { filter: {} });
      const open = charges.filter((c) => c.status !== 'cancelled').reduce((s, c) => s + c.amountMinor - c.amountPaidMinor, 0);
      assert.equal(sum('tenant_receivable'), open, 'receivable');
      const leases = await ok(invoke, 'list_leases', {});
      // The deposit liability: deposits still owed on open charges plus deposits held.
      const held = leases.reduce((s, l) => s + l.depositCollectedMinor - l.depositSettledMinor + l.depositDueMinor, 0);
      assert.equal(credit('security_deposit_liability'), held, 'deposit liability');
      return { leases: Object.fromEntries(leases.map((l) => [l.id, l])), units: await occupancy() };
    };

    // The deposit and four rents of the first lease, the deposit and a rent of the second.
    const charge = (l, category, amount, due, period) => ({
      charge: {
        propertyId: l.propertyId, unitId: l.unitId, leaseId: l.id, category, currency: 'XOF', amountMinor: amount, dueDate: due,
        description: `${category} ${due}`, ...(period ? { periodStart: period, periodEnd: `${period.slice(0, 8)}28` } : {}),
        source: category === 'rent' ? 'generated' : 'manual',
      },
      entry: { ...entry(period ?? due, category, [line('tenant_receivable', 'debitMinor', amount, l.id),
        line(category === 'deposit' ? 'security_deposit_liability' : 'rent_revenue', 'creditMinor', amount)]), propertyId: l.propertyId },
    });
    const months = ['01', '02', '03', '04'];
    const inserted = await ok(invoke, 'insert_charges', {
      items: [charge(lease, 'deposit', 500000, '2026-01-01'),
        ...months.map((m) => charge(lease, 'rent', 100000, `2026-${m}-05`, `2026-${m}-01`)),
        charge(wrong, 'deposit', 160000, '2026-02-01'), charge(wrong, 'rent', 80000, '2026-02-05', '2026-02-01')],
      asOf: today,
    });
    assert.equal(inserted.inserted, 7);
    const [depositId, janId] = inserted.chargeIds;
    // The deposit and January's rent are paid.
    await ok(invoke, 'record_payment', {
      input: {
        payment: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: t1.id, method: 'cash', currency: 'XOF', amountMinor: 600000, receivedOn: '2026-01-05' },
        allocations: [{ chargeId: depositId, amountMinor: 500000 }, { chargeId: janId, amountMinor: 100000 }],
        entry: { ...entry('2026-01-05', 'Encaissement', [line('cash', 'debitMinor', 600000), line('tenant_receivable', 'creditMinor', 600000, lease.id)]), propertyId: lease.propertyId },
      },
    });
    let seen = await check();
    assert.deepEqual(seen.units, { A1: 'occupied', B1: 'occupied' });
    assert.equal(seen.leases[lease.id].depositCollectedMinor, 500000);

    // The end on 2026-02-28: March and April go, February stays due.
    const preview = await ok(invoke, 'lease_end_preview', { leaseId: lease.id, endedOn: '2026-02-28' });
    assert.deepEqual(preview.chargesToCancel.map((c) => c.periodStart), ['2026-03-01', '2026-04-01']);
    assert.deepEqual(preview.chargesKept.map((c) => c.periodStart), ['2026-02-01']);
    assert.equal(preview.depositCollectedMinor - preview.depositSettledMinor, 500000);
    const reversal = (c, date) => ({
      chargeId: c.id,
      entry: { ...entry(date, `Annulation — ${c.description}`, [
        line(c.category === 'deposit' ? 'security_deposit_liability' : 'rent_revenue', 'debitMinor', c.amountMinor),
        line('tenant_receivable', 'creditMinor', c.amountMinor, c.leaseId)]), propertyId: c.propertyId },
    });
    const cancellations = preview.chargesToCancel.map((c) => reversal(c, '2026-02-28'));
    await refused(invoke, 'end_lease', { input: { leaseId: lease.id, endedOn: '2026-02-28', cancellations: cancellations.slice(1) } },
      'INVARIANT:CHARGE_CANCELLATIONS_MISMATCH');
    const ended = await ok(invoke, 'end_lease', { input: { leaseId: lease.id, endedOn: '2026-02-28', cancellations } });
    assert.equal(ended.status, 'ended');
    assert.equal(ended.endsOn, '2026-02-28');
    seen = await check();
    assert.deepEqual(seen.units, { A1: 'vacant', B1: 'occupied' });
    assert.equal(seen.leases[lease.id].depositCollectedMinor - seen.leases[lease.id].depositSettledMinor, 500000);

    // The deposit: 400,000 back in cash, 100,000 withheld; the withholding settles the rent left open
    // first, and only the rest is revenue.
    const leftOpen = (await ok(invoke, 'list_charges', { filter: { leaseId: lease.id, statuses: ['due', 'partially_paid', 'overdue'], limit: 1000 } }))
      .filter((c) => c.category !== 'deposit').reduce((sum, c) => sum + c.amountMinor - c.amountPaidMinor, 0);
    const settles = Math.min(leftOpen, 100000);
    const withholding = [
      ...(settles > 0 ? [line('tenant_receivable', 'creditMinor', settles, lease.id)] : []),
      ...(settles < 100000 ? [line('other_revenue', 'creditMinor', 100000 - settles)] : []),
    ];
    const settlement = await ok(invoke, 'settle_deposit', {
      input: {
        leaseId: lease.id, refundedMinor: 400000, withheldMinor: 100000, method: 'cash', settledOn: today, note: 'Peinture',
        entry: { ...entry(today, 'Restitution du dépôt de garantie', [line('security_deposit_liability', 'debitMinor', 500000),
          line('cash', 'creditMinor', 400000), ...withholding]), propertyId: lease.propertyId },
      },
    });
    assert.equal(settlement.collectedMinor, 500000);
    assert.deepEqual((await ok(invoke, 'list_deposit_settlements', { leaseId: lease.id })).map((s) => s.id), [settlement.id]);
    seen = await check();
    assert.equal(seen.leases[lease.id].depositSettledMinor, 500000);
    await refused(invoke, 'settle_deposit', {
      input: { leaseId: lease.id, refundedMinor: 0, withheldMinor: 0, settledOn: today, entry: entry(today, 'x', []) },
    }, 'INVARIANT:DEPOSIT_NOTHING_TO_SETTLE');

    // The lease created in error: every open charge reversed today, the unit free again.
    await refused(invoke, 'cancel_lease', { input: { leaseId: lease.id, reason: 'Erreur de saisie' } }, 'INVARIANT:LEASE_HAS_HISTORY');
    const open = await ok(invoke, 'list_charges', { filter: { leaseId: wrong.id, statuses: ['due', 'partially_paid', 'overdue'], limit: 1000 } });
    assert.equal(open.length, 2);
    await refused(invoke, 'cancel_lease', { input: { leaseId: wrong.id, reason: 'été' } }, 'INVARIANT:TOO_SHORT:reason|5');
    const cancelled = await ok(invoke, 'cancel_lease', {
      input: { leaseId: wrong.id, reason: ' Erreur de saisie ', cancellations: open.map((c) => reversal(c, today)) },
    });
    assert.equal(cancelled.status, 'cancelled');
    assert.equal(cancelled.notes, '\nAnnulé : Erreur de saisie');
    seen = await check();
    assert.deepEqual(seen.units, { A1: 'vacant', B1: 'vacant' });
    assert.deepEqual((await ok(invoke, 'list_charges', { filter: { leaseId: wrong.id } })).map((c) => c.cancellationReason),
      ['Bail annulé : Erreur de saisie', 'Bail annulé : Erreur de saisie']);
  });
});
