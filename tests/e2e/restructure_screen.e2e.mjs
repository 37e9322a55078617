// The restructure assistant of the properties screen on a real bridge: a single let house whose
// deposit was paid becomes a three-room rental house, its lease ended at the chosen date, then the
// deposit is settled in the dialog that follows; in French and in English, light and dark.
import assert from 'node:assert/strict';

import { bothThemes, makeInvoke, ok, test, watchConsole, withBridge } from './harness.mjs';

const TEXTS = {
  fr: {
    nav: /^Biens/, open: 'Restructurer…', next: 'Suivant', whole: 'Tout le bien', addUnit: '+ Unité', confirm: 'Restructurer le bien',
    done: '« Maison Akpakpa » a été restructuré.', depositTitle: 'Régler le dépôt de garantie', record: 'Enregistrer le règlement',
    settled: 'Dépôt de garantie réglé.', step: 'Étape 1 sur 5',
  },
  en: {
    nav: /^Properties/, open: 'Restructure…', next: 'Next', whole: 'The whole property', addUnit: '+ Unit', confirm: 'Restructure the property',
    done: '“Maison Akpakpa” has been restructured.', depositTitle: 'Settle the security deposit', record: 'Record settlement',
    settled: 'Security deposit settled.', step: 'Step 1 of 5',
  },
};

const line = (role, code, side, amount) => ({ role, accountCode: code, [side]: amount });

async function flow(page, baseUrl, locale) {
  const x = TEXTS[locale];
  const problems = watchConsole(page);
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  const today = await ok(invoke, 'current_date', {});
  await ok(invoke, 'create_property', {
    input: { name: 'Maison Akpakpa', category: 'single', propertyType: 'house', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: [{ label: 'Maison', monthlyRentMinor: 90000 }] },
  });
  const [property] = await ok(invoke, 'list_properties', {});
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
  const startsOn = `${today.slice(0, 7)}-01`;
  const lease = await ok(invoke, 'create_lease', {
    input: { unitId: property.units[0].id, tenantId: tenant.id, startsOn, monthlyRentMinor: 90000, securityDepositMinor: 180000 },
  });
  const head = { currency: 'XOF', sourceType: '', sourceId: 'pending', propertyId: property.id };
  const { chargeIds: [deposit] } = await ok(invoke, 'insert_charges', {
    items: [{
      charge: { propertyId: property.id, unitId: lease.unitId, leaseId: lease.id, category: 'deposit', description: 'Dépôt', currency: 'XOF', amountMinor: 180000, dueDate: startsOn },
      entry: { ...head, entryDate: startsOn, description: 'Dépôt', lines: [line('tenant_receivable', '411', 'debitMinor', 180000), line('security_deposit_liability', '165', 'creditMinor', 180000)] },
    }],
    asOf: today,
  });
  await ok(invoke, 'record_payment', {
    input: {
      payment: { propertyId: property.id, unitId: lease.unitId, leaseId: lease.id, tenantId: tenant.id, method: 'cash', currency: 'XOF', amountMinor: 180000, receivedOn: startsOn },
      allocations: [{ chargeId: deposit, amountMinor: 180000 }],
      entry: { ...head, entryDate: startsOn, description: 'Encaissement', lines: [line('cash', '571', 'debitMinor', 180000), line('tenant_receivable', '411', 'creditMinor', 180000)] },
    },
  });

  await page.reload();
  await page.getByRole('button', { name: x.nav }).first().click();
  await page.getByRole('button', { name: x.open, exact: true }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByText(x.step).waitFor();
  // The type: a rental house (rooms); the existing unit keeps its label and takes "room".
  await dialog.locator('input[name="target-multi"][value="rental_house"]').check();
  await dialog.getByRole('button', { name: x.next, exact: true }).click();
  await dialog.locator('select').first().selectOption('room');
  await dialog.getByRole('button', { name: x.next, exact: true }).click();
  // The lease covers the whole property: it ends today.
  await dialog.getByLabel(x.whole).check();
  await dialog.getByRole('button', { name: x.next, exact: true }).click();
  // Two more rooms.
  await dialog.locator('input[placeholder="U2"]').fill('Ch 2');
  await dialog.getByRole('button', { name: x.addUnit, exact: true }).click();
  await dialog.locator('input[placeholder="U3"]').fill('Ch 3');
  await dialog.getByRole('button', { name: x.next, exact: true }).click();
  await bothThemes(page, `restructure-recap-${locale}`);
  await dialog.getByRole('button', { name: x.confirm, exact: true }).click();
  await page.getByRole('status').filter({ hasText: x.done }).waitFor();
  const settle = page.getByRole('dialog', { name: x.depositTitle });
  await settle.waitFor();
  await bothThemes(page, `restructure-deposit-${locale}`);
  await settle.getByRole('button', { name: x.record, exact: true }).click();
  await page.getByRole('status').filter({ hasText: x.settled }).waitFor();

  const [after] = await ok(invoke, 'list_properties', {});
  assert.equal(after.category, 'multi');
  assert.equal(after.propertyType, 'rental_house');
  assert.deepEqual(after.units.map((u) => [u.label, u.unitType, u.occupancyStatus]), [['Ch 2', 'room', 'vacant'], ['Ch 3', 'room', 'vacant'], ['Maison', 'room', 'vacant']]);
  const [ended] = await ok(invoke, 'list_leases', {});
  assert.deepEqual([ended.status, ended.endsOn, ended.depositSettledMinor], ['ended', today, 180000]);
  assert.deepEqual(problems, []);
}

for (const locale of ['fr', 'en']) {
  test(`a let single property turned into rooms, its lease ended and its deposit settled (${locale})`, async ({ page }) => {
    await withBridge(null, (baseUrl) => flow(page, baseUrl, locale));
  });
}
