// The expenses screen and the manual charge as a new user meets them, on a data folder with an
// active lease: an expense paid in cash and one owed to the supplier typed with the keyboard, each
// found in the list and in the journal with its lines; then a fee added by hand on the charges
// screen, attached to the lease, with its entry. Screenshots in French and English, light and dark.
import assert from 'node:assert/strict';

import { bothThemes, ok, test, watchConsole } from './harness.mjs';

// The lines of the journal posted for one record, as [role, debit, credit].
async function entryLines(invoke, sourceType, sourceId) {
  const rows = await ok(invoke, 'list_journal', { filter: {} });
  return rows
    .filter((r) => r.sourceType === sourceType && r.sourceId === sourceId)
    .map((r) => [r.role, r.debitMinor ?? 0, r.creditMinor ?? 0]);
}

async function typeInto(page, selector, text) {
  await page.locator(selector).focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

let lease;
let property;
let today;

test('an organization, a property, a tenant and an active lease through the commands', async ({ invoke }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  await ok(invoke, 'create_property', {
    input: {
      name: 'Villa Les Palmiers', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }],
    },
  });
  [property] = await ok(invoke, 'list_properties', {});
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
  lease = await ok(invoke, 'create_lease', {
    input: { unitId: property.units[0].id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, dueDay: 1, monthlyRentMinor: 100000 },
  });
  assert.equal(lease.status, 'active');
});

test('an expense paid and an expense owed recorded from the keyboard, listed and in the journal', async ({ page, invoke, baseUrl }) => {
  const problems = watchConsole(page);
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Dépenses', { exact: true }).click();
  await page.getByRole('heading', { name: 'Enregistrer une dépense' }).waitFor();
  await page.getByText('Aucune dépense', { exact: true }).waitFor();
  await page.getByText('0 lignes', { exact: true }).waitFor();

  // Paid at once, in cash (the default method).
  await page.locator('#expense-property').focus();
  await page.locator('#expense-property').selectOption(property.id);
  await typeInto(page, '#expense-vendor', 'Plomberie Dossou');
  await typeInto(page, '#expense-description', '  Réparation fuite cuisine ');
  await typeInto(page, '#expense-amount', '25 000');
  await page.getByText('Écriture : charge au débit, trésorerie au crédit.').waitFor();
  await bothThemes(page, 'expenses-form-fr');
  await page.keyboard.press('Enter');
  await page.getByText('Réparation fuite cuisine', { exact: true }).waitFor();
  assert.equal(await page.locator('#expense-amount').inputValue(), '');
  assert.equal(await page.locator('#expense-property').inputValue(), property.id);

  // Owed: "Paid immediately" unticked with the space bar hides the method.
  await page.locator('#expense-category').selectOption('utilities');
  await typeInto(page, '#expense-description', 'Facture d’eau');
  await typeInto(page, '#expense-amount', '12000');
  await page.getByLabel('Réglée immédiatement').focus();
  await page.keyboard.press('Space');
  await page.getByText('Écriture : charge au débit, dette fournisseur au crédit.').waitFor();
  assert.equal(await page.locator('#expense-method').count(), 0);
  await page.locator('#expense-amount').press('Enter');
  await page.getByText('Facture d’eau', { exact: true }).waitFor();
  await page.getByText('2 lignes', { exact: true }).waitFor();

  const expenses = await ok(invoke, 'list_expenses', { filter: {} });
  const paid = expenses.find((e) => e.description === 'Réparation fuite cuisine');
  const owed = expenses.find((e) => e.description === 'Facture d’eau');
  assert.deepEqual([paid.amountMinor, paid.paidOn, paid.paidWith, paid.vendor], [25000, today, 'cash', 'Plomberie Dossou']);
  assert.deepEqual([owed.amountMinor, owed.paidOn, owed.paidWith, owed.category], [12000, null, null, 'utilities']);
  assert.deepEqual(await entryLines(invoke, 'expense', paid.id), [['expense_maintenance', 25000, 0], ['cash', 0, 25000]]);
  assert.deepEqual(await entryLines(invoke, 'expense', owed.id), [['expense_utilities', 12000, 0], ['supplier_payable', 0, 12000]]);
  assert.match(await page.locator(`#row-${owed.id}`).innerText(), /À payer/);
  assert.match(await page.locator(`#row-${paid.id}`).innerText(), /Espèces/);

  // The filter: a property chosen, then both dates emptied.
  await page.getByRole('group', { name: 'Filtrer' }).locator('select').selectOption(property.id);
  await page.getByText('2 lignes', { exact: true }).waitFor();
  await page.locator('#expense-list-title').scrollIntoViewIfNeeded();
  await bothThemes(page, 'expenses-list-fr');

  // Zero reaches the core and comes back under the amount.
  await typeInto(page, '#expense-description', 'Essai');
  await typeInto(page, '#expense-amount', '0');
  await page.locator('#expense-amount').press('Enter');
  await page.locator('#expense-amount[aria-invalid="true"]').waitFor();
  assert.equal((await ok(invoke, 'list_expenses', { filter: {} })).length, 2);
  assert.deepEqual(problems.filter((p) => !/MUST_BE_POSITIVE|status of 400/.test(p)), []);
});

test('a fee added by hand on the charges screen goes to the unit’s lease with its entry', async ({ page, invoke, baseUrl }) => {
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Échéances', { exact: true }).click();
  await page.getByRole('button', { name: 'Échéance manuelle' }).click();
  await page.getByRole('heading', { name: 'Nouvelle échéance manuelle' }).waitFor();
  await page.locator('#manual-charge-unit').selectOption(property.units[0].id);
  await page.locator('#manual-charge-category').selectOption('fee');
  await typeInto(page, '#manual-charge-description', 'Frais de dossier');
  await typeInto(page, '#manual-charge-amount', '5000');
  await bothThemes(page, 'charges-manual-fr');
  await page.keyboard.press('Enter');
  await page.getByText('Échéance ajoutée.', { exact: true }).waitFor();
  await page.getByText('Frais de dossier', { exact: false }).first().waitFor();
  await bothThemes(page, 'charges-list-fr');
  const charges = await ok(invoke, 'list_charges', { filter: { limit: 100 } });
  const fee = charges.find((c) => c.description === 'Frais de dossier');
  assert.deepEqual([fee.leaseId, fee.category, fee.amountMinor, fee.dueDate], [lease.id, 'fee', 5000, today]);
  const lines = await entryLines(invoke, 'charge', fee.id);
  assert.deepEqual(lines.map(([, d, c]) => [d, c]), [[5000, 0], [0, 5000]]);
  assert.equal(lines[0][0], 'tenant_receivable');
});

test('the same screens in English', async ({ page, invoke, baseUrl }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'en' },
  });
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en')).catch(() => undefined);
  await page.goto(baseUrl);
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Expenses', { exact: true }).click();
  await page.getByRole('heading', { name: 'Record an expense' }).waitFor();
  await page.getByText('Payable', { exact: true }).waitFor();
  await page.getByText('2 rows', { exact: true }).waitFor();
  await bothThemes(page, 'expenses-en');
  await page.locator('#expense-list-title').scrollIntoViewIfNeeded();
  await bothThemes(page, 'expenses-list-en');
  await page.locator('.sidebar').getByText('Charges', { exact: true }).click();
  await page.getByRole('button', { name: 'Manual charge' }).click();
  await page.getByRole('heading', { name: 'New manual charge' }).waitFor();
  await bothThemes(page, 'charges-manual-en');
});
