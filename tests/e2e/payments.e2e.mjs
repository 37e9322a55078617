// Payments and expenses through the bridge: a payment over two charges with a prepayment; an
// overpayment and a duplicate refused; a second payment with its own key numbered next; the
// reversal reopening the charges; an expense paid and one owed. After each step the journal's
// treasury, tenant receivable and prepayment equal what the records say.
import assert from 'node:assert/strict';

import { ok, test } from './harness.mjs';

// The journal's balances beside the same figures computed from the records.
async function assertBooksMatchRecords(invoke) {
  const lines = await ok(invoke, 'list_journal', { filter: {} });
  const sum = (roles) =>
    lines.filter((l) => roles.includes(l.role)).reduce((s, l) => s + (l.debitMinor ?? 0) - (l.creditMinor ?? 0), 0);
  const credit = (roles) => 0 - sum(roles) || 0;
  const payments = (await ok(invoke, 'list_payments', { filter: { limit: 50000 } })).filter((p) => p.status === 'confirmed');
  const charges = (await ok(invoke, 'list_charges', { filter: { limit: 100000 } })).filter((c) => c.status !== 'cancelled');
  const expenses = await ok(invoke, 'list_expenses', { filter: {} });
  const books = {
    treasury: sum(['cash', 'bank', 'mobile_money']),
    receivable: sum(['tenant_receivable']),
    prepayment: credit(['tenant_prepayment']),
    payable: credit(['supplier_payable']),
  };
  const records = {
    treasury:
      payments.reduce((s, p) => s + p.amountMinor, 0) -
      expenses.filter((x) => x.paidOn).reduce((s, x) => s + x.amountMinor, 0),
    receivable: charges.reduce((s, c) => s + c.amountMinor - c.amountPaidMinor, 0),
    prepayment: payments.reduce((s, p) => s + p.prepaymentMinor, 0),
    payable: expenses.filter((x) => !x.paidOn).reduce((s, x) => s + x.amountMinor, 0),
  };
  assert.deepEqual(books, records);
  return books;
}

// The receivable and advance lines of a lease's record name its lease.
const line = (role, code, debit, credit) => ({
  role, accountCode: code, debitMinor: debit, creditMinor: credit,
  leaseId: role === 'tenant_receivable' || role === 'tenant_prepayment' ? lease.id : null,
});

let lease;
let today;
let rents;

test('a lease with two months of rent owed', async ({ invoke }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Est', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Immeuble Lagune', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'C3', monthlyRentMinor: 100000 }],
    },
  });
  const units = property.units ?? (await ok(invoke, 'list_properties', {}))[0].units;
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Ama' } });
  lease = await ok(invoke, 'create_lease', {
    input: {
      unitId: units[0].id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, dueDay: 1, monthlyRentMinor: 100000,
      chargeTrackingStartsOn: '2099-01-01',
    },
  });
  const charge = (category, description, amount) => ({
    charge: {
      propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, category, description, currency: 'XOF',
      amountMinor: amount, dueDate: today,
    },
    entry: {
      entryDate: today, currency: 'XOF', description, sourceType: 'charge', sourceId: 'pending', propertyId: lease.propertyId,
      lines: [line('tenant_receivable', '411', amount, 0), line(category === 'rent' ? 'rent_revenue' : 'other_revenue', '706', 0, amount)],
    },
  });
  const out = await ok(invoke, 'insert_charges', {
    items: [charge('rent', 'Loyer du mois', 100000), charge('fee', 'Frais de dossier', 10000)],
    asOf: today,
  });
  assert.equal(out.inserted, 2);
  rents = out.chargeIds;
  assert.deepEqual(await assertBooksMatchRecords(invoke), { treasury: 0, receivable: 110000, prepayment: 0, payable: 0 });
});

function paymentInput(amount, allocations, prepayment, key) {
  const allocated = allocations.reduce((s, a) => s + a.amountMinor, 0);
  const lines = [line('cash', '571', amount, 0)];
  if (allocated > 0) lines.push(line('tenant_receivable', '411', 0, allocated));
  if (prepayment > 0) lines.push(line('tenant_prepayment', '4191', 0, prepayment));
  return {
    payment: {
      propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: lease.tenantId, method: 'cash',
      currency: 'XOF', amountMinor: amount, receivedOn: today, ...(key ? { idempotencyKey: key } : {}),
    },
    allocations,
    prepaymentMinor: prepayment,
    entry: {
      entryDate: today, currency: 'XOF', description: 'Encaissement', sourceType: 'payment', sourceId: 'pending',
      propertyId: lease.propertyId, lines,
    },
  };
}

let first;

test('a payment over both charges with a prepayment; an overpayment and a duplicate refused', async ({ invoke }) => {
  const input = paymentInput(150000, [{ chargeId: rents[0], amountMinor: 100000 }, { chargeId: rents[1], amountMinor: 10000 }], 40000);
  first = await ok(invoke, 'record_payment', { input });
  assert.match(first.receiptNumber, /^REC-\d{4}-000001$/);
  assert.equal(first.prepaymentMinor, 40000);
  const charges = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  assert.deepEqual(charges.map((c) => c.status), ['paid', 'paid']);
  assert.deepEqual(await assertBooksMatchRecords(invoke), { treasury: 150000, receivable: 0, prepayment: 40000, payable: 0 });

  const duplicate = await invoke('record_payment', { input });
  assert.equal(duplicate.status, 400);
  assert.equal(duplicate.text, `INVARIANT:DUPLICATE_PAYMENT:${first.id}`);

  const over = await invoke('record_payment', {
    input: paymentInput(20000, [{ chargeId: rents[0], amountMinor: 20000 }], 0, 'over-1'),
  });
  assert.equal(over.status, 400);
  assert.match(over.text, /^INVARIANT:/);
  assert.deepEqual(await assertBooksMatchRecords(invoke), { treasury: 150000, receivable: 0, prepayment: 40000, payable: 0 });
});

test('a second payment of the same figures under its own key is numbered next', async ({ invoke }) => {
  const second = await ok(invoke, 'record_payment', { input: paymentInput(5000, [], 5000, 'avance-2') });
  assert.match(second.receiptNumber, /^REC-\d{4}-000002$/);
  const twin = await ok(invoke, 'record_payment', { input: paymentInput(5000, [], 5000, 'avance-3') });
  assert.match(twin.receiptNumber, /^REC-\d{4}-000003$/);
  assert.deepEqual(await assertBooksMatchRecords(invoke), { treasury: 160000, receivable: 0, prepayment: 50000, payable: 0 });
});

test('the reversal of the first payment reopens both charges', async ({ invoke }) => {
  const lines = [line('tenant_receivable', '411', 110000, 0), line('tenant_prepayment', '4191', 40000, 0), line('cash', '571', 0, 150000)];
  const reversed = await ok(invoke, 'reverse_payment', {
    input: {
      paymentId: first.id, reason: 'Chèque sans provision', occurredOn: today,
      entry: {
        entryDate: today, currency: 'XOF', description: 'Contre-passation', sourceType: 'payment_reversal',
        sourceId: first.id, propertyId: lease.propertyId, lines,
      },
    },
  });
  assert.equal(reversed.status, 'reversed');
  const charges = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  assert.deepEqual(charges.map((c) => c.amountPaidMinor), [0, 0]);
  assert.ok(charges.every((c) => c.status === 'due' || c.status === 'overdue'));
  assert.deepEqual(await assertBooksMatchRecords(invoke), { treasury: 10000, receivable: 110000, prepayment: 10000, payable: 0 });
});

test('an expense paid leaves the treasury, one owed waits in the supplier payable', async ({ invoke }) => {
  const expense = (description, amount, paid) => ({
    expense: {
      propertyId: lease.propertyId, category: 'maintenance', description, currency: 'XOF', amountMinor: amount,
      incurredOn: today, ...(paid ? { paidOn: today, paidWith: 'cash' } : {}),
    },
    entry: {
      entryDate: today, currency: 'XOF', description, sourceType: 'expense', sourceId: 'pending', propertyId: lease.propertyId,
      lines: [line('expense_maintenance', '615', amount, 0), paid ? line('cash', '571', 0, amount) : line('supplier_payable', '401', 0, amount)],
    },
  });
  await ok(invoke, 'record_expense', { input: expense('Plomberie', 7000, true) });
  await ok(invoke, 'record_expense', { input: expense('Peinture', 25000, false) });
  assert.deepEqual(await assertBooksMatchRecords(invoke), { treasury: 3000, receivable: 110000, prepayment: 10000, payable: 25000 });
});
