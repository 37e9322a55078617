// Closing an owner's month through the real command channel: a quarter of rent for one owner in
// XOF, its payments and an expense; the statement data of January checked by hand; January
// closed with its management fee, a payment dated in it refused, the closing cancelled with the
// fee reversed, and the payment accepted.
import assert from 'node:assert/strict';

import { makeInvoke, ok, test, withBridge } from './harness.mjs';

const line = (role, debitMinor, creditMinor) => ({ role, accountCode: 'x', ...(debitMinor ? { debitMinor } : { creditMinor }) });
const entry = (date, propertyId, sourceType, lines, description = sourceType) => ({
  entryDate: date, currency: 'XOF', description, sourceType, sourceId: 'pending', propertyId, lines,
});

test('a month closed with its fee, a write refused in it, the closing cancelled and the write accepted', async ({ page }) => {
  await withBridge(null, async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await ok(invoke, 'save_organization', {
      input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
    await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager', managementVatBasisPoints: 1800 } });
    const today = await ok(invoke, 'current_date', {});
    const awa = await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Koffi', firstName: 'Awa' } });
    const property = await ok(invoke, 'create_property', {
      input: { name: 'Villa', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
        units: [{ label: 'A1', monthlyRentMinor: 100000 }] },
      ownerId: awa.id,
    });
    const units = property.units ?? (await ok(invoke, 'list_properties', {})).find((p) => p.id === property.id).units;
    const unitId = units[0].id;
    await ok(invoke, 'create_mandate', { input: { ownerId: awa.id, startsOn: '2026-01-01', feeBasisPoints: 800 } });

    // A quarter of rent, January and February paid, March not; one repair in January.
    const rents = [];
    for (const month of ['01', '02', '03']) {
      const due = `2026-${month}-05`;
      const out = await ok(invoke, 'insert_charges', {
        items: [{
          charge: { propertyId: property.id, unitId, category: 'rent', description: `Loyer ${month}`, currency: 'XOF',
            amountMinor: 100000, dueDate: due },
          entry: entry(due, property.id, 'charge', [line('tenant_receivable', 100000), line('rent_revenue', 0, 100000)]),
        }],
        asOf: today,
      });
      rents.push(out.chargeIds[0]);
    }
    const pay = (chargeId, on) => invoke('record_payment', {
      input: {
        payment: { propertyId: property.id, method: 'cash', currency: 'XOF', amountMinor: 100000, receivedOn: on },
        allocations: [{ chargeId, amountMinor: 100000 }],
        entry: entry(on, property.id, 'payment', [line('cash', 100000), line('tenant_receivable', 0, 100000)]),
      },
    });
    assert.equal((await pay(rents[0], '2026-01-06')).status, 200);
    assert.equal((await pay(rents[1], '2026-02-06')).status, 200);
    await ok(invoke, 'record_expense', {
      input: {
        expense: { propertyId: property.id, category: 'maintenance', description: 'Plomberie', currency: 'XOF',
          amountMinor: 15000, incurredOn: '2026-01-20', paidOn: '2026-01-20', paidWith: 'cash' },
        entry: entry('2026-01-20', property.id, 'expense', [line('expense_maintenance', 15000), line('cash', 0, 15000)]),
      },
    });

    // January by hand: one collection of 100,000 on rent, cash 100,000 − 15,000 = 85,000.
    const jan = await ok(invoke, 'owner_statement_data', { ownerId: awa.id, currency: 'XOF', periodStart: '2026-01-01', periodEnd: '2026-01-31' });
    assert.deepEqual(jan.collections.map((c) => [c.kind, c.date, c.allocations]), [
      ['payment', '2026-01-06', [{ category: 'rent', amountMinor: 100000 }]],
    ]);
    const cash = (lines) => lines.filter((l) => l.role === 'cash').reduce((s, l) => s + (l.debitMinor ?? 0) - (l.creditMinor ?? 0), 0);
    assert.equal(cash(jan.lines), 85000);
    assert.equal(jan.vatBasisPoints, 1800);
    assert.equal(jan.depositsDueEndMinor, 0);
    assert.deepEqual(jan.properties, [[property.id, 'Villa']]);

    // The fee: 8 % of 100,000 collected, paid from the cash on the period end.
    const fee = {
      expense: { propertyId: property.id, category: 'management_fees', description: 'Honoraires de gestion 2026-01', currency: 'XOF',
        amountMinor: 8000, incurredOn: '2026-01-31', paidOn: '2026-01-31', paidWith: 'cash' },
      entry: entry('2026-01-31', property.id, 'expense', [line('expense_management_fees', 8000), line('cash', 0, 8000)]),
    };
    const closing = await ok(invoke, 'close_owner_period', {
      input: { ownerId: awa.id, currency: 'XOF', periodStart: '2026-01-01', periodEnd: '2026-01-31', totals: { cashEndMinor: 77000 }, fees: [fee] },
    });
    assert.equal(closing.feeExpenseIds.length, 1);
    assert.deepEqual(closing.totals, { cashEndMinor: 77000 });
    const after = await ok(invoke, 'owner_statement_data', { ownerId: awa.id, currency: 'XOF', periodStart: '2026-01-01', periodEnd: '2026-01-31' });
    assert.equal(cash(after.lines), 77000);

    const refused = await pay(rents[2], '2026-01-30');
    assert.deepEqual([refused.status, refused.text], [400, 'INVARIANT:PERIOD_CLOSED:2026-01-01|2026-01-31|Awa Koffi']);

    const [feeExpense] = await ok(invoke, 'closing_expenses', { closingId: closing.id });
    const reversal = {
      expenseId: feeExpense.id,
      entry: entry('2026-01-31', property.id, 'expense_reversal', [line('cash', 8000), line('expense_management_fees', 0, 8000)],
        'Honoraires de gestion 2026-01 — erreur de loyer'),
    };
    const cancelled = await ok(invoke, 'cancel_owner_closing', { input: { closingId: closing.id, reason: 'erreur de loyer', reversals: [reversal] } });
    assert.notEqual(cancelled.cancelledAt, null);
    assert.deepEqual(await ok(invoke, 'closing_expenses', { closingId: closing.id }), []);
    const reopened = await ok(invoke, 'owner_statement_data', { ownerId: awa.id, currency: 'XOF', periodStart: '2026-01-01', periodEnd: '2026-01-31' });
    assert.equal(cash(reopened.lines), 85000);

    assert.equal((await pay(rents[2], '2026-01-30')).status, 200);
    const closings = await ok(invoke, 'list_owner_closings', { ownerId: awa.id });
    assert.deepEqual(closings.map((c) => [c.periodStart, c.cancellationReason]), [['2026-01-01', 'erreur de loyer']]);
  });
});
