// Charges through the bridge on a lease whose automatic rent starts far ahead, so only what the
// test writes exists: a quarter of rent with its entries, the list's filters, a cancellation and
// the overdue refresh both ways. After each step the journal's tenant receivable equals what the
// open charges still ask for.
import assert from 'node:assert/strict';

import { ok, test } from './harness.mjs';

async function receivableMatchesCharges(invoke) {
  const lines = await ok(invoke, 'list_journal', { filter: {} });
  const receivable = lines
    .filter((l) => l.role === 'tenant_receivable')
    .reduce((s, l) => s + (l.debitMinor ?? 0) - (l.creditMinor ?? 0), 0);
  const charges = await ok(invoke, 'list_charges', { filter: { limit: 100000 } });
  const open = charges
    .filter((c) => c.status !== 'cancelled')
    .reduce((s, c) => s + c.amountMinor - c.amountPaidMinor, 0);
  assert.equal(receivable, open);
  return receivable;
}

// The first day of the month `delta` months from the month of `day`.
function monthStart(day, delta) {
  const d = new Date(`${day.slice(0, 7)}-01T00:00:00Z`);
  d.setUTCMonth(d.getUTCMonth() + delta);
  return d.toISOString().slice(0, 10);
}

function monthEnd(start) {
  const d = new Date(`${start}T00:00:00Z`);
  d.setUTCMonth(d.getUTCMonth() + 1);
  d.setUTCDate(0);
  return d.toISOString().slice(0, 10);
}

let lease;
let today;
let quarter;

test('a lease whose automatic rent starts later', async ({ invoke }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Nord', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  quarter = [-3, -2, -1].map((d) => monthStart(today, d));
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Résidence Atlantique', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'B2', monthlyRentMinor: 80000 }],
    },
  });
  const units = property.units ?? (await ok(invoke, 'list_properties', {}))[0].units;
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Mensah', firstName: 'Kofi' } });
  lease = await ok(invoke, 'create_lease', {
    input: {
      unitId: units[0].id, tenantId: tenant.id, startsOn: quarter[0], dueDay: 5, monthlyRentMinor: 80000,
      chargeTrackingStartsOn: '2099-01-01',
    },
  });
  assert.equal(lease.status, 'active');
});

test('a quarter of rent is inserted once, overdue, and filtered', async ({ invoke }) => {
  const rent = (start) => {
    const description = `Loyer ${start.slice(0, 7)} — B2 — Kofi Mensah`;
    return {
      charge: {
        propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, category: 'rent', description,
        currency: 'XOF', amountMinor: 80000, dueDate: `${start.slice(0, 8)}05`, periodStart: start,
        periodEnd: monthEnd(start), source: 'generated',
      },
      entry: {
        entryDate: start, currency: 'XOF', description, sourceType: 'charge', sourceId: 'pending',
        propertyId: lease.propertyId,
        lines: [
          { role: 'tenant_receivable', accountCode: '411', debitMinor: 80000, unitId: lease.unitId, leaseId: lease.id },
          { role: 'rent_revenue', accountCode: '706', creditMinor: 80000, unitId: lease.unitId, leaseId: lease.id },
        ],
      },
    };
  };
  const items = quarter.map(rent);
  const first = await ok(invoke, 'insert_charges', { items, asOf: today });
  assert.equal(first.inserted, 3);
  assert.equal(first.skipped, 0);
  const again = await ok(invoke, 'insert_charges', { items, asOf: today });
  assert.deepEqual([again.inserted, again.skipped], [0, 3]);
  assert.equal(await receivableMatchesCharges(invoke), 240000);

  const list = (filter) => ok(invoke, 'list_charges', { filter: { leaseId: lease.id, ...filter } });
  const overdue = await list({ statuses: ['overdue'] });
  assert.deepEqual(overdue.map((c) => c.periodStart), [...quarter].reverse(), 'latest due first, all overdue');
  assert.equal((await list({ statuses: ['paid'] })).length, 0);
  assert.equal((await list({ from: quarter[1], to: monthEnd(quarter[1]) })).length, 1);
  assert.deepEqual((await list({ limit: 2 })).map((c) => c.periodStart), [quarter[2], quarter[1]]);
  assert.equal((await list({ propertyId: 'no-such-property' })).length, 0);
});

test('a cancelled rent leaves the receivable with its entry and cannot be cancelled twice', async ({ invoke }) => {
  const [latest] = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id, limit: 1 } });
  const input = {
    chargeId: latest.id, reason: '  Erreur de saisie  ', cancelledOn: today,
    entry: {
      entryDate: today, currency: 'XOF', description: `Annulation — ${latest.description}`,
      sourceType: 'charge_cancellation', sourceId: latest.id, propertyId: lease.propertyId,
      lines: [
        { role: 'rent_revenue', accountCode: '706', debitMinor: 80000 },
        { role: 'tenant_receivable', accountCode: '411', creditMinor: 80000, leaseId: lease.id },
      ],
    },
  };
  const cancelled = await ok(invoke, 'cancel_charge', { input });
  assert.equal(cancelled.status, 'cancelled');
  assert.equal(cancelled.cancellationReason, 'Erreur de saisie');
  assert.equal(await receivableMatchesCharges(invoke), 160000);

  const twice = await invoke('cancel_charge', { input });
  assert.equal(twice.status, 400);
  assert.equal(twice.text, 'INVARIANT:charge already cancelled');
  assert.equal(await receivableMatchesCharges(invoke), 160000);
});

test('the overdue refresh follows the date both ways and moves no money', async ({ invoke, calls }) => {
  // The dashboard refreshes the statuses to today when it loads: its answer comes first.
  await calls.answered('dashboard_summary');
  const statuses = async () =>
    (await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } }))
      .filter((c) => c.status !== 'cancelled')
      .map((c) => c.status);
  // On the day the first rent fell due nothing is overdue yet; today both open rents are.
  await ok(invoke, 'refresh_overdue_statuses', { asOf: `${quarter[0].slice(0, 8)}05` });
  assert.deepEqual(await statuses(), ['due', 'due']);
  await ok(invoke, 'refresh_overdue_statuses', { asOf: today });
  assert.deepEqual(await statuses(), ['overdue', 'overdue']);
  assert.equal(await receivableMatchesCharges(invoke), 160000);
  const bad = await invoke('refresh_overdue_statuses', { asOf: '2026-02-30' });
  assert.equal(bad.status, 400);
});
