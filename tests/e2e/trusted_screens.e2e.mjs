// What a landlord reads on the tenants, charges, payments and expenses screens: typed amounts
// read only when their grouping is regular, notices that carry their tone, icon and close button
// and stay in view, the late-fee outcome in its own words, rent months of a closed period reported
// when a lease is created, and the "?" rule buttons of the forms.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';

import { bothThemes, ok, rentSynced, test, watchConsole } from './harness.mjs';

let lease;
let today;
let lastYear;
let spare;
let tenant;

const org = (locale) => ({
  input: { name: 'Agence Lagune', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale },
});

// The page's start-up rent synchronisation reloads what the screens show: a test acts once it is done.
async function open(page, baseUrl, entry) {
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await rentSynced(page);
  await page.locator('.sidebar').getByText(entry, { exact: true }).click();
}

test('a lease with a late fee, a spare unit, and last year closed for the owner', async ({ invoke, dataDir }) => {
  await ok(invoke, 'save_organization', org('fr'));
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  lastYear = String(Number(today.slice(0, 4)) - 1);
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Résidence Lagune', category: 'multi', propertyType: 'apartment_building', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'A1', unitType: 'apartment', monthlyRentMinor: 100000 }, { label: 'A2', unitType: 'apartment', monthlyRentMinor: 80000 }],
    },
  });
  const units = property.units ?? (await ok(invoke, 'list_properties', {}))[0].units;
  spare = units.find((u) => u.label === 'A2');
  tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Houngbo', firstName: 'Estelle' } });
  lease = await ok(invoke, 'create_lease', {
    input: {
      unitId: units.find((u) => u.label === 'A1').id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, dueDay: 1,
      monthlyRentMinor: 100000, lateFeeEnabled: true, lateFeeBasisPoints: 750, lateFeeAfterDays: 1,
    },
  });
  const db = readdirSync(dataDir).find((f) => f.endsWith('.db'));
  execFileSync('sqlite3', [
    path.join(dataDir, db),
    `PRAGMA busy_timeout = 5000; INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at)
     SELECT 'closing-1', id, 'XOF', '${lastYear}-01-01', '${lastYear}-12-31', '${today}T00:00:00.000Z' FROM owners WHERE is_self = 1;`,
  ]);
});

test('typed amounts through the payment field: irregular groups give no preview and are refused', async ({ page, invoke, baseUrl }) => {
  await open(page, baseUrl, 'Encaissements');
  await page.locator('#payment-lease').selectOption(lease.id);
  const amount = page.locator('#payment-amount');
  const preview = page.getByLabel('Affectation proposée');
  // typed text, the amount it is read as (null: no amount)
  const cases = [
    ['150 000', 150000],
    ['1 500', 1500],
    ["1'500", 1500],
    ['1,500,000', 1500000],
    ['1 234 567', 1234567],
    ['12,5,3', null],
    ['1,2,3', null],
    ['1,50,000', null],
    ['100,000,0', null],
    ['120 000 0', null],
    ['150,000', null],
  ];
  for (const [typed, read] of cases) {
    await amount.fill(typed);
    if (read === null) {
      await page.waitForTimeout(0);
      assert.equal(await preview.count(), 0, `no preview for ${typed}`);
    } else {
      await preview.waitFor();
      // The allocated lines and the prepayment add up to the amount read.
      const cells = await preview.locator('td.num').allInnerTexts();
      const total = cells.reduce((sum, cell) => sum + Number(cell.replace(/\D/g, '')), 0);
      assert.equal(total, read, `${typed}: ${cells.join(' + ')}`);
    }
  }
  await amount.fill('12,5,3');
  await page.getByRole('button', { name: 'Enregistrer et numéroter le reçu' }).click();
  const field = page.locator('[data-field="amountMinor"] .field-error');
  await field.waitFor();
  assert.match(await field.innerText(), /Montant invalide/);
  assert.equal((await ok(invoke, 'list_payments', { filter: {} })).length, 0);
});

test('payment notices: tone, icon, close, a refusal in a closed period, a reversal, a reversed payment recorded again', async ({ page, invoke, baseUrl }) => {
  const problems = watchConsole(page);
  // The form starts blank: the amounts typed by the test before may have been kept as the form's
  // draft (kept once typing pauses, which a slow machine can make it do), and would come back.
  await ok(invoke, 'delete_form_draft', { key: 'payment:new' });
  await open(page, baseUrl, 'Encaissements');
  const area = page.locator('.notices');
  // The rule buttons of the required fields.
  for (const field of ['leaseId', 'method', 'amountMinor', 'receivedOn']) {
    await page.locator(`[data-field="${field}"] .why-button`).waitFor();
  }
  await page.locator('[data-field="amountMinor"] .why-button').click();
  assert.equal(await page.locator('[data-field="amountMinor"] .field-why').innerText(), 'Il est affecté aux échéances et figure sur le reçu.');
  // The first blank field takes the focus.
  await page.getByRole('button', { name: 'Enregistrer et numéroter le reçu' }).click();
  await page.locator('[data-field="leaseId"] .field-error').waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'payment-lease');

  await page.locator('#payment-lease').selectOption(lease.id);
  await page.locator('#payment-amount').fill('40 000');
  await page.locator('#payment-amount').press('Enter');
  const success = area.locator('.banner.success[role="status"]', { hasText: /^Reçu REC-.+ — enregistré\.$/ });
  await success.waitFor();
  assert.equal(await success.locator('svg').count() >= 1, true);
  // The notices float over the window, in view, and move nothing of the page.
  assert.equal(await area.evaluate((el) => getComputedStyle(el).position), 'fixed');
  assert.equal(await success.evaluate((el) => { const r = el.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; }), true);
  await success.getByRole('button', { name: 'Fermer' }).click();
  await success.waitFor({ state: 'detached' });

  // The same payment again: the duplicate warning, in the same area, closable.
  await page.locator('#payment-amount').fill('40 000');
  await page.locator('#payment-amount').press('Enter');
  const warning = area.locator('.banner.warn', { hasText: 'Un encaissement identique' });
  await warning.waitFor();
  await bothThemes(page, 'trusted-payments-duplicate-fr');
  await warning.getByRole('button', { name: 'Fermer' }).click();
  await warning.waitFor({ state: 'detached' });

  // Dated inside the closed year: the core refuses; the refusal is a danger notice with its code folded away.
  await page.locator('#payment-date').fill(`${lastYear}-12-15`);
  await page.locator('#payment-amount').fill('10 000');
  await page.locator('#payment-amount').press('Enter');
  const refusal = area.locator('.banner.error[role="alert"]');
  await refusal.waitFor();
  assert.match(await refusal.innerText(), /^Cette période est arrêtée pour Agence Lagune/);
  assert.equal(await refusal.locator('details').getAttribute('open'), null);
  await bothThemes(page, 'trusted-payments-refused-fr');
  await refusal.getByRole('button', { name: 'Fermer' }).click();
  await refusal.waitFor({ state: 'detached' });

  // A reversal: a short reason is refused under the field, a sound one confirmed in the notices.
  const [payment] = await ok(invoke, 'list_payments', { filter: {} });
  const row = page.locator(`#row-${payment.id}`);
  await row.getByRole('button', { name: 'Contre-passer' }).click();
  const reasonBlock = page.locator('.reversal-form [data-field="reason"]');
  assert.equal(await reasonBlock.locator('.required-mark').count(), 1);
  await reasonBlock.locator('.why-button').waitFor();
  await page.locator('#reversal-reason').fill('Trop tôt');
  await page.locator('#reversal-reason').press('Enter');
  const short = page.locator('[data-field="reason"] .field-error');
  await short.waitFor();
  assert.equal(await short.innerText(), 'Trop court : au moins 10 caractères.');
  assert.equal((await ok(invoke, 'list_payments', { filter: {} }))[0].status, 'confirmed');
  await page.locator('#reversal-reason').fill('Montant saisi en double');
  await page.locator('#reversal-reason').press('Enter');
  const reversed = area.locator('.banner.success', { hasText: `Reçu ${payment.receiptNumber} contre-passé.` });
  await reversed.waitFor();
  // A success notice clears by itself after a few seconds.
  await reversed.waitFor({ state: 'detached', timeout: 60_000 });

  // The reversed payment is no duplicate: the same receipt is recorded again at once.
  await page.locator('#payment-date').fill(today);
  await page.locator('#payment-amount').fill('40 000');
  await page.locator('#payment-amount').press('Enter');
  await area.locator('.banner.success', { hasText: /^Reçu REC-.+ — enregistré\.$/ }).waitFor();
  assert.equal(await area.locator('.banner.warn').count(), 0);
  const listed = await ok(invoke, 'list_payments', { filter: {} });
  assert.equal(listed.filter((p) => p.status === 'confirmed').length, 1);
  assert.deepEqual(problems, []);
});

test('an expense dated before the listed range widens the list and says so', async ({ page, invoke, baseUrl }) => {
  const [property] = await ok(invoke, 'list_properties', {});
  await open(page, baseUrl, 'Dépenses');
  const form = page.locator('.expenses-screen form').first();
  await form.locator('[data-field="propertyId"] select').selectOption(property.id);
  await form.locator('[data-field="description"] input').fill('Réparation de la pompe');
  await form.locator('[data-field="amountMinor"] input').fill('25 000');
  // The list opens on the month so far: an expense of the month before falls outside it.
  const month = Number(today.slice(5, 7));
  const earlier = month > 1 ? `${today.slice(0, 4)}-${String(month - 1).padStart(2, '0')}-10` : null;
  await form.locator('[data-field="incurredOn"] input').fill(earlier ?? today);
  await form.locator('[data-field="amountMinor"] input').press('Enter');
  const notice = page.locator('.notices .banner.success', { hasText: 'Dépense enregistrée : Réparation de la pompe.' });
  await notice.waitFor();
  if (earlier) assert.match(await notice.innerText(), /la liste a été élargie pour l’afficher/);
  await page.locator('.expenses-screen td', { hasText: 'Réparation de la pompe' }).waitFor();
  await bothThemes(page, 'trusted-expenses-fr');
  await notice.getByRole('button', { name: 'Fermer' }).click();
  await notice.waitFor({ state: 'detached' });
});

test('late fees: the outcome in its own words, the rate with a point; a cancellation confirmed', async ({ page, invoke, baseUrl }) => {
  await open(page, baseUrl, 'Échéances');
  await page.getByRole('button', { name: 'Appliquer les pénalités' }).click();
  const applied = page.locator('.notices .banner.success', { hasText: '1 pénalité(s) appliquée(s), 0 déjà appliquée(s).' });
  await applied.waitFor();
  const fee = (await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } })).find((c) => c.category === 'fee');
  assert.match(fee.description, /^Pénalité de retard 7\.5 % — /);
  await page.getByRole('button', { name: 'Appliquer les pénalités' }).click();
  await page.locator('.notices .banner.success', { hasText: '0 pénalité(s) appliquée(s), 1 déjà appliquée(s).' }).waitFor();

  // The fee's inline cancellation closes with "Annuler", then is confirmed in the notices area.
  const row = page.locator(`#row-${fee.id}`);
  await row.getByRole('button', { name: 'Annuler' }).click();
  const reason = page.locator('#charge-cancel-reason');
  await reason.waitFor();
  await page.locator('.reversal-form').getByRole('button', { name: 'Annuler', exact: true }).click();
  await reason.waitFor({ state: 'detached' });
  await row.getByRole('button', { name: 'Annuler' }).click();
  await reason.fill('Pénalité offerte');
  await reason.press('Enter');
  await page.locator('.notices .banner.success', { hasText: /^Échéance annulée : Pénalité de retard 7\.5 %/ }).waitFor();
  await bothThemes(page, 'trusted-charges-fr');

  await ok(invoke, 'save_organization', org('en'));
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await open(page, baseUrl, 'Charges');
  await page.getByRole('button', { name: 'Apply late fees' }).click();
  await page.locator('.notices .banner.success', { hasText: /^\d+ late fee\(s\) applied, \d+ already applied\.$/ }).waitFor();
  await bothThemes(page, 'trusted-charges-en');
  await ok(invoke, 'save_organization', org('fr'));
});

test('a lease created from the form reports the rent months a closed period kept out', async ({ page, invoke, baseUrl }) => {
  await ok(invoke, 'save_organization', org('fr'));
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'fr'));
  await open(page, baseUrl, 'Locataires & baux');
  // The tenant form's rule button gives the rule's own text.
  await page.getByRole('button', { name: /Nouveau locataire/ }).click();
  await page.locator('.tenant-form [data-field="lastName"] .why-button').click();
  assert.equal(await page.locator('.tenant-form [data-field="lastName"] .field-why').innerText(), 'Il figure sur le bail, les reçus et les quittances.');

  await page.getByRole('tab', { name: 'Baux' }).click();
  await page.getByRole('button', { name: 'Nouveau bail' }).click();
  const selects = page.locator('.lease-form select');
  await selects.nth(0).selectOption(spare.id);
  await selects.nth(1).selectOption(tenant.id);
  await page.locator('.lease-form .date-input input').first().fill(`${lastYear}-12-01`);
  await page.locator('.lease-form input[inputmode="decimal"]').first().press('Enter');
  const banner = page.locator('.banner.warn', { hasText: 'loyer(s) non émis' });
  await banner.waitFor();
  assert.match(await banner.innerText(), /1 loyer\(s\) non émis : la période est arrêtée pour Agence Lagune du 01\/01\//);
  await bothThemes(page, 'trusted-lease-closed-fr');
  const created = (await ok(invoke, 'list_leases', {})).find((l) => l.unitId === spare.id);
  const rents = (await ok(invoke, 'list_charges', { filter: { leaseId: created.id } })).filter((c) => c.category === 'rent');
  assert.ok(rents.every((c) => c.periodStart > `${lastYear}-12-31`), JSON.stringify(rents));
  assert.ok(rents.length >= 1);
});
