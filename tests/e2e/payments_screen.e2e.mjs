// The payments screen as a new user meets it: an organization, a property, a tenant and a lease
// made through the commands; the lease chosen in the form shows its open rent, the typed amount its
// allocation, and the recorded payment its receipt number and its row; then its reversal.
// Screenshots in French and English, light and dark, go to SCREENSHOT_DIR.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { colorScheme, ok, test } from './harness.mjs';

const shotDir = process.env.SCREENSHOT_DIR || path.join(tmpdir(), 'quillmere-e2e-screenshots');

async function shot(page, name) {
  mkdirSync(shotDir, { recursive: true });
  const file = path.join(shotDir, `payments-${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  console.log(`  screenshot ${file}`);
}

let lease;

test('an organization, a property, a tenant and a lease through the commands', async ({ invoke }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  const today = await ok(invoke, 'current_date', {});
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Villa Les Palmiers', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }],
    },
  });
  const units = property.units ?? (await ok(invoke, 'list_properties', {}))[0].units;
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
  lease = await ok(invoke, 'create_lease', {
    input: { unitId: units[0].id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, dueDay: 1, monthlyRentMinor: 100000 },
  });
  assert.equal(lease.status, 'active');
});

test('a payment recorded through the form, listed with its receipt, then reversed', async ({ page, invoke, baseUrl }) => {
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByRole('button', { name: 'Encaissements' }).click().catch(async () => {
    await page.locator('.sidebar').getByText('Encaissements', { exact: true }).click();
  });
  const form = page.locator('#payment-form');
  await form.waitFor();
  await page.locator('#payment-lease').selectOption(lease.id);
  await page.locator('#payment-amount').fill('150000');
  const preview = page.getByLabel('Affectation proposée');
  await preview.waitFor();
  const text = await preview.innerText();
  assert.match(text, /Loyer \d{4}-\d{2} — A1 — Awa Koffi/);
  assert.match(text, /Avance locataire \(non affectée\)/);
  assert.match(text.replace(/\s/g, ''), /50000/);
  await colorScheme(page, 'light');
  await shot(page, 'form-fr-light');
  await colorScheme(page, 'dark');
  await shot(page, 'form-fr-dark');

  // Submitted from the keyboard.
  await page.locator('#payment-amount').press('Enter');
  const notice = page.getByText(/^Reçu .+ — enregistré\.$/);
  await notice.waitFor();
  const payments = await ok(invoke, 'list_payments', { filter: {} });
  assert.equal(payments.length, 1);
  assert.equal(payments[0].amountMinor, 150000);
  assert.equal(payments[0].prepaymentMinor, 50000);
  assert.equal(payments[0].allocations.length, 1);
  assert.equal(await notice.innerText(), `Reçu ${payments[0].receiptNumber} — enregistré.`);
  const row = page.locator(`#row-${payments[0].id}`);
  await row.waitFor();
  assert.match(await row.innerText(), /Confirmé/);
  await colorScheme(page, 'light');
  await shot(page, 'recorded-fr-light');

  await row.getByRole('button', { name: 'Contre-passer' }).click();
  await page.locator('#reversal-reason').fill('Erreur de saisie du montant');
  await page.locator('#reversal-reason').press('Enter');
  await row.getByText('Contre-passé', { exact: true }).waitFor();
  const [reversed] = await ok(invoke, 'list_payments', { filter: {} });
  assert.equal(reversed.status, 'reversed');
  assert.equal(reversed.reversal.reason, 'Erreur de saisie du montant');

  // The charges screen: the reopened rent in the open view, the rent issuance run again.
  await page.locator('.sidebar').getByText('Échéances', { exact: true }).click();
  await page.locator(".charges-screen td", { hasText: /^Loyer \d{4}-\d{2} — A1 — Awa Koffi/ }).first().waitFor();
  await page.getByRole('button', { name: 'Émettre les loyers' }).click();
  // The default horizon is 30 days ahead: the next month or two may be issued, the current one was there.
  await page.getByText(/^[0-2] échéance\(s\) créée\(s\), 0 déjà existante\(s\)\./).waitFor();
  await shot(page, 'charges-fr-light');

  // English, light and dark.
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'en' },
  });
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Receipts', { exact: true }).click();
  await page.locator('#payment-lease').selectOption(lease.id);
  await page.locator('#payment-amount').fill('40000');
  await page.getByLabel('Proposed allocation').waitFor();
  await colorScheme(page, 'light');
  await shot(page, 'form-en-light');
  await colorScheme(page, 'dark');
  await shot(page, 'form-en-dark');
});
