// The accounting screen over a journal of more entries than one page: the first page shown, the
// next one reached by keyboard alone, and the period and owner filters still applied to what is
// paged (each change starting again from the first page), in French and in English. Screenshots
// in both themes go to SCREENSHOT_DIR.
import assert from 'node:assert/strict';

import { bothThemes, ok, test, watchConsole } from './harness.mjs';

const line = (role, code, debit, credit) => ({ role, accountCode: code, debitMinor: debit, creditMinor: credit, leaseId: null });
const organization = (locale) => ({
  name: 'Agence Pages', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale,
});
const REPAIRS = 120;

let first;

const expense = (propertyId, description, date) => ({
  input: {
    expense: {
      propertyId, category: 'maintenance', description, currency: 'XOF', amountMinor: 1000, incurredOn: date,
      paidOn: date, paidWith: 'cash',
    },
    entry: {
      entryDate: date, currency: 'XOF', description, sourceType: 'expense', sourceId: 'pending', propertyId,
      lines: [line('expense_maintenance', '624', 1000, 0), line('cash', '571', 0, 1000)],
    },
  },
});

const property = (name) => ({
  input: {
    name, category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
    units: [{ label: 'A1', monthlyRentMinor: 100000 }],
  },
});

test('a journal of more entries than a page, built through the commands', async ({ invoke }) => {
  await ok(invoke, 'save_organization', { input: organization('fr') });
  // The properties are the organization's own; then, under the manager profile, the studio is
  // Binta Diallo's since the origin.
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  const today = await ok(invoke, 'current_date', {});
  first = `${today.slice(0, 7)}-01`;
  const villa = await ok(invoke, 'create_property', property('Villa Les Palmiers'));
  const studio = await ok(invoke, 'create_property', property('Studio Lyon'));
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager' } });
  const diallo = await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Diallo', firstName: 'Binta' } });
  await ok(invoke, 'assign_property_owner', { input: { propertyId: studio.id, ownerId: diallo.id, transfers: [] } });
  // The day before this month: the previous month's only entry.
  const before = new Date(`${first}T00:00:00Z`);
  before.setUTCDate(0);
  await ok(invoke, 'record_expense', expense(villa.id, 'Ancienne réparation', before.toISOString().slice(0, 10)));
  for (let i = 1; i <= REPAIRS; i++)
    await ok(invoke, 'record_expense', expense(villa.id, `Réparation ${String(i).padStart(3, '0')}`, first));
  // Posted last: the 121st entry of the month, on the second page.
  await ok(invoke, 'record_expense', expense(studio.id, 'Serrure', first));
});

test('the journal by pages of entries, by keyboard, with its filters', async ({ page, baseUrl, invoke }) => {
  const problems = watchConsole(page);
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Comptabilité', { exact: true }).click();
  const screen = page.locator('.accounting');
  const range = screen.locator('.journal-pager [aria-live]').first();
  const rows = screen.locator('.journal-table tbody tr');

  await screen.getByText('Écritures 1–100 sur 121').first().waitFor();
  assert.equal(await rows.count(), 200);
  await screen.getByText('Réparation 001').first().waitFor();
  assert.equal(await screen.getByText('Serrure').count(), 0);
  await bothThemes(page, 'accounting-pages-fr');

  // The next page by keyboard alone: the focus moved onto the button, Enter pressed.
  await screen.getByRole('button', { name: 'Écritures suivantes' }).first().focus();
  await page.keyboard.press('Enter');
  await screen.getByText('Écritures 101–121 sur 121').first().waitFor();
  assert.equal(await rows.count(), 42);
  await screen.getByText('Serrure').first().waitFor();
  assert.equal(await screen.getByText('Réparation 001').count(), 0);
  assert.equal(await screen.getByRole('button', { name: 'Écritures suivantes' }).first().isDisabled(), true);

  // The owner filter applies before the pages are cut: Binta Diallo's one entry, no pager.
  await page.getByLabel('Propriétaire affiché').selectOption({ label: 'Binta Diallo' });
  await screen.getByText('Serrure').first().waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.accounting .journal-table tbody tr').length === 2);
  assert.equal(await screen.locator('.journal-pager').count(), 0);
  assert.equal(await screen.getByText(/Réparation/).count(), 0);
  // Every owner again: the first page.
  await page.getByLabel('Propriétaire affiché').selectOption({ label: 'Tous les propriétaires' });
  await screen.getByText('Écritures 1–100 sur 121').first().waitFor();

  // The previous month, by keyboard: its one entry, no pager.
  await screen.getByRole('button', { name: 'Période précédente' }).focus();
  await page.keyboard.press('Enter');
  await screen.getByText('Ancienne réparation').first().waitFor();
  assert.equal(await screen.locator('.journal-pager').count(), 0);
  assert.equal(await rows.count(), 2);

  // The trial balance sums the whole month, not the page: 121 expenses of 1,000.
  await screen.getByRole('button', { name: 'Période suivante' }).click();
  await range.waitFor();
  await screen.getByRole('tab', { name: 'Balance' }).click();
  await screen.getByText('Balance des comptes — XOF').waitFor();
  const trial = (await screen.innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  assert.match(trial, /Total 121 000 FCFA 121 000 FCFA ✓/);

  // In English.
  await ok(invoke, 'save_organization', { input: organization('en') });
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Accounting', { exact: true }).click();
  await screen.getByText('Entries 1–100 of 121').first().waitFor();
  await screen.getByRole('button', { name: 'Next entries' }).last().focus();
  await page.keyboard.press('Enter');
  await screen.getByText('Entries 101–121 of 121').first().waitFor();
  await bothThemes(page, 'accounting-pages-en');
  assert.deepEqual(problems, []);
});
