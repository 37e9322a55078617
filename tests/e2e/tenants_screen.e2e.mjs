// The tenants and leases screen on a real bridge: from an organization with a property made by
// the commands, a tenant then a lease are created through the screen by keyboard, and the lease's
// deposit and first rent are found among the charges; in French and in English, light and dark.
//   SCREENSHOT_DIR  where the screenshots go (default: a folder under the system temp dir)
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { colorScheme, makeInvoke, ok, test, withBridge } from './harness.mjs';

const shotDir = process.env.SCREENSHOT_DIR || path.join(tmpdir(), 'quillmere-e2e-screenshots');
mkdirSync(shotDir, { recursive: true });

async function bothThemes(page, name) {
  for (const scheme of ['light', 'dark']) {
    await colorScheme(page, scheme);
    const file = path.join(shotDir, `${name}-${scheme}.png`);
    await page.screenshot({ path: file, fullPage: true });
    console.log(`  screenshot ${file}`);
  }
  await colorScheme(page, 'light');
}

const TEXTS = {
  fr: {
    nav: /^Locataires & baux/, tenantsTab: 'Locataires', leasesTab: 'Baux', newTenant: 'Nouveau locataire',
    added: 'Locataire ajouté.', newLease: 'Nouveau bail', created: /^Bail .+ créé\.$/, unpaid: 'non versé',
    edit: 'Modifier', save: 'Enregistrer', updated: 'Bail modifié.',
  },
  en: {
    nav: /^Tenants & leases/, tenantsTab: 'Tenants', leasesTab: 'Leases', newTenant: 'New tenant',
    added: 'Tenant added.', newLease: 'New lease', created: /^Lease .+ created\.$/, unpaid: 'unpaid',
    edit: 'Edit', save: 'Save', updated: 'Lease updated.',
  },
};

async function flow(page, baseUrl, locale) {
  const x = TEXTS[locale];
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner_company' } });
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Cour Akpakpa', category: 'multi', propertyType: 'rental_house', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
      units: [{ label: 'Ch 1', monthlyRentMinor: 45000, securityDepositMinor: 90000 }, { label: 'Ch 2' }],
    },
    ownerId: null,
  });
  await page.reload();
  await page.getByRole('button', { name: x.nav }).first().click();

  // A tenant, typed field after field and sent with Enter.
  await page.getByRole('button', { name: x.newTenant }).click();
  // Each field is reached in turn (Tab also stops on the required fields' "?" buttons).
  const fields = page.locator('.tenant-form input');
  for (const [index, text] of ['Koffi', 'Awa', 'awa@exemple.bj', '+229 97 00 00 00'].entries()) {
    await fields.nth(index).focus();
    await page.keyboard.type(text);
  }
  await page.keyboard.press('Enter');
  await page.getByRole('status').filter({ hasText: x.added }).waitFor();
  await page.getByRole('button', { name: /Koffi Awa/ }).waitFor();
  await bothThemes(page, `tenants-directory-${locale}`);
  const [tenant] = await ok(invoke, 'list_tenants', {});
  assert.equal(tenant.phoneE164, '+22997000000');

  // A lease on the first unit: its rent and deposit come from the unit.
  await page.getByRole('tab', { name: x.leasesTab }).click();
  await page.getByRole('button', { name: x.newLease }).click();
  const selects = page.locator('.lease-form select');
  await selects.nth(0).focus();
  await selects.nth(0).selectOption(property.units[0].id);
  await selects.nth(1).selectOption(tenant.id);
  const rent = page.locator('.lease-form input[inputmode="decimal"]').first();
  assert.equal(await rent.inputValue(), '45000');
  await page.locator('.rent-preview').waitFor();
  await bothThemes(page, `lease-form-${locale}`);
  await rent.focus();
  await page.keyboard.press('Enter');
  await page.getByRole('status').filter({ hasText: x.created }).waitFor();
  const row = page.locator('.leases-table tbody tr').first();
  await row.filter({ hasText: 'Awa Koffi' }).waitFor();
  assert.match(await row.textContent(), new RegExp(x.unpaid));

  const [lease] = await ok(invoke, 'list_leases', {});
  const charges = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  const deposit = charges.filter((c) => c.category === 'deposit');
  const rents = charges.filter((c) => c.category === 'rent');
  assert.equal(deposit.length, 1);
  assert.equal(deposit[0].amountMinor, 90000);
  assert.equal(deposit[0].dueDate, lease.startsOn);
  assert.equal(rents.length, 1, JSON.stringify(charges));
  assert.ok(rents[0].amountMinor > 0 && rents[0].amountMinor <= 45000);
  await bothThemes(page, `leases-list-${locale}`);

  // The rent revised in the edit row.
  await row.getByRole('button', { name: x.edit }).click();
  const edit = page.locator('.edit-row .lease-form input[inputmode="decimal"]').first();
  await edit.fill('50000');
  await page.locator('.edit-row').getByRole('button', { name: x.save }).click();
  await page.getByRole('status').filter({ hasText: x.updated }).waitFor();
  const [revised] = await ok(invoke, 'list_leases', {});
  assert.equal(revised.monthlyRentMinor, 50000);

  // The tenant file lists the lease and its charges.
  await page.getByRole('tab', { name: x.tenantsTab }).click();
  await page.getByRole('button', { name: /Koffi Awa/ }).click();
  await page.locator('.tenant-file h2').filter({ hasText: 'Awa Koffi' }).waitFor();
  await page.locator('.tenant-file').getByText('Cour Akpakpa').first().waitFor();
  await bothThemes(page, `tenant-file-${locale}`);
  assert.deepEqual(problems, []);
}

test('a tenant and a lease are created through the screen, in French', async ({ page }) => {
  await withBridge(undefined, (baseUrl) => flow(page, baseUrl, 'fr'));
});

test('a tenant and a lease are created through the screen, in English', async ({ page }) => {
  await withBridge(undefined, (baseUrl) => flow(page, baseUrl, 'en'));
});
