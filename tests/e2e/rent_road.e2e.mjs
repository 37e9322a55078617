// The road of a landlord through the core, as the page drives it: an organization, a property
// with a unit, a tenant and a lease; opening the page issues the month's rent; a payment settles
// it and is reversed; the journal's receivable and treasury follow the records at every step.
import assert from 'node:assert/strict';

import { ok, rentSynced, test } from './harness.mjs';

async function balances(invoke) {
  const lines = await ok(invoke, 'list_journal', { filter: {} });
  const sum = (role) => lines.filter((l) => l.role === role).reduce((s, l) => s + (l.debitMinor ?? 0) - (l.creditMinor ?? 0), 0);
  return { cash: sum('cash'), receivable: sum('tenant_receivable') };
}

let lease;
let today;

test('an organization, a property, a tenant and a lease through the commands', async ({ invoke }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Villa Les Palmiers', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }],
    },
  });
  const units = property.units ?? (await ok(invoke, 'list_properties', {}))[0].units;
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
  const monthStart = `${today.slice(0, 7)}-01`;
  lease = await ok(invoke, 'create_lease', {
    input: { unitId: units[0].id, tenantId: tenant.id, startsOn: monthStart, dueDay: 1, monthlyRentMinor: 100000 },
  });
  assert.equal(lease.status, 'active');
  assert.equal(lease.tenantName, 'Awa Koffi');
});

test('opening the page issues the month\'s rent once, with its entry', async ({ page, invoke, baseUrl }) => {
  await rentSynced(page);
  const charges = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  assert.equal(charges.length, 1);
  assert.equal(charges[0].description, `Loyer ${today.slice(0, 7)} — A1 — Awa Koffi`);
  assert.equal(charges[0].amountMinor, 100000);
  assert.deepEqual(await balances(invoke), { cash: 0, receivable: 100000 });

  await page.goto(baseUrl);
  await rentSynced(page);
  assert.equal((await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } })).length, 1);
});

test('a payment settles the rent, a duplicate is refused, the reversal reopens it', async ({ invoke }) => {
  const [rent] = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  const entry = (debitRole, creditRole, amount, date, kind) => ({
    entryDate: date, currency: 'XOF', description: kind, sourceType: '', sourceId: 'pending', propertyId: lease.propertyId,
    lines: [
      { role: debitRole, accountCode: debitRole === 'cash' ? '571' : '411', debitMinor: amount, leaseId: lease.id },
      { role: creditRole, accountCode: creditRole === 'cash' ? '571' : '411', creditMinor: amount, leaseId: lease.id },
    ],
  });
  const input = {
    payment: {
      propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: lease.tenantId, method: 'cash',
      currency: 'XOF', amountMinor: 100000, receivedOn: today,
    },
    allocations: [{ chargeId: rent.id, amountMinor: 100000 }],
    entry: entry('cash', 'tenant_receivable', 100000, today, 'Encaissement'),
  };
  const payment = await ok(invoke, 'record_payment', { input });
  assert.match(payment.receiptNumber, /^REC-\d{4}-000001$/);
  const [paid] = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  assert.equal(paid.status, 'paid');
  assert.deepEqual(await balances(invoke), { cash: 100000, receivable: 0 });

  const again = await invoke('record_payment', { input });
  assert.equal(again.status, 400);
  assert.equal(again.text, `INVARIANT:DUPLICATE_PAYMENT:${payment.id}`);

  const reversed = await ok(invoke, 'reverse_payment', {
    input: {
      paymentId: payment.id, reason: 'Chèque sans provision', occurredOn: today,
      entry: entry('tenant_receivable', 'cash', 100000, today, 'Contre-passation'),
    },
  });
  assert.equal(reversed.status, 'reversed');
  const [open] = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  assert.equal(open.amountPaidMinor, 0);
  assert.deepEqual(await balances(invoke), { cash: 0, receivable: 100000 });
});
