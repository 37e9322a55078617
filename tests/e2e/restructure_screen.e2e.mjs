// The restructure assistant of the properties screen on a real bridge: a single let house whose
// deposit was paid becomes a three-room rental house, its lease ended at the chosen date, then the
// deposit is settled in the dialog that follows; in French and in English, light and dark. Then,
// by keyboard alone, a vacant single property becomes four units and comes back to a single one.
import assert from 'node:assert/strict';

import { bothThemes, makeInvoke, ok, startBooks, test, watchConsole, withBridge } from './harness.mjs';

const TEXTS = {
  fr: {
    nav: /^Biens/, open: 'Restructurer…', next: 'Suivant', whole: 'Tout le bien', addUnit: '+ Unité', confirm: 'Restructurer le bien',
    done: '« Maison Akpakpa » a été restructuré.', depositTitle: 'Régler le dépôt de garantie', record: 'Enregistrer le règlement',
    settled: 'Dépôt de garantie réglé.', step: 'Étape 1 sur 5', edit: 'Modifier',
  },
  en: {
    nav: /^Properties/, open: 'Restructure…', next: 'Next', whole: 'The whole property', addUnit: '+ Unit', confirm: 'Restructure the property',
    done: '“Maison Akpakpa” has been restructured.', depositTitle: 'Settle the security deposit', record: 'Record settlement',
    settled: 'Security deposit settled.', step: 'Step 1 of 5', edit: 'Edit',
  },
};

const line = (role, code, side, amount, leaseId = null) => ({ role, accountCode: code, [side]: amount, leaseId });

async function flow(page, baseUrl, locale) {
  const x = TEXTS[locale];
  const problems = watchConsole(page);
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  const today = await startBooks(invoke, locale, 'owner');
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
      entry: { ...head, entryDate: startsOn, description: 'Dépôt', lines: [line('tenant_receivable', '411', 'debitMinor', 180000, lease.id), line('security_deposit_liability', '165', 'creditMinor', 180000)] },
    }],
    asOf: today,
  });
  await ok(invoke, 'record_payment', {
    input: {
      payment: { propertyId: property.id, unitId: lease.unitId, leaseId: lease.id, tenantId: tenant.id, method: 'cash', currency: 'XOF', amountMinor: 180000, receivedOn: startsOn },
      allocations: [{ chargeId: deposit, amountMinor: 180000 }],
      entry: { ...head, entryDate: startsOn, description: 'Encaissement', lines: [line('cash', '571', 'debitMinor', 180000), line('tenant_receivable', '411', 'creditMinor', 180000, lease.id)] },
    },
  });

  await page.reload();
  await page.getByRole('button', { name: x.nav }).first().click();
  // The assistant opens from the property form.
  await page.getByRole('button', { name: x.edit, exact: true }).first().click();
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

async function tabTo(page, selector, limit = 60) {
  for (let i = 0; i < limit; i += 1) {
    if (await page.evaluate((q) => document.activeElement?.matches(q) ?? false, selector)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`no focus on ${selector} after ${limit} tabs`);
}

async function tabToText(page, text, limit = 60) {
  for (let i = 0; i < limit; i += 1) {
    if (await page.evaluate((wanted) => document.activeElement?.textContent?.trim() === wanted, text)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`no focus on "${text}" after ${limit} tabs`);
}

async function typeInto(page, selector, text) {
  await tabTo(page, selector);
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

// "Suivant" (or the confirmation on the summary): the dialog's submit button.
async function submitStep(page) {
  await tabTo(page, '.restructure-dialog button[type="submit"]');
  await page.keyboard.press('Enter');
}

async function openAssistant(page, property) {
  const card = page.locator(`#property-${property.id}`);
  await card.getByRole('button', { name: 'Modifier', exact: true }).first().focus();
  await page.keyboard.press('Enter');
  await tabTo(page, `#property-${property.id} .property-form .notice button`);
  await page.keyboard.press('Enter');
  await page.getByRole('dialog').waitFor();
}

async function revisit(page) {
  await page.getByRole('button', { name: 'Tableau de bord' }).first().focus();
  await page.keyboard.press('Enter');
  await page.locator('.dashboard').waitFor();
  await page.getByRole('button', { name: /^Biens/ }).first().focus();
  await page.keyboard.press('Enter');
}

test('by keyboard alone: a vacant single property into four units, two leases refused, back to a single one (fr)', async ({ page }) => {
  await withBridge(null, async (baseUrl) => {
    const problems = watchConsole(page);
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await ok(invoke, 'save_organization', {
      input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
    });
    await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
    const today = await ok(invoke, 'current_date', {});
    await ok(invoke, 'create_property', {
      input: { name: 'Studio Zogbo', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: [{ label: 'Studio', monthlyRentMinor: 50000 }] },
    });
    const [property] = await ok(invoke, 'list_properties', {});
    await page.reload();
    await page.getByRole('button', { name: /^Biens/ }).first().focus();
    await page.keyboard.press('Enter');

    // Towards multi without a lease: four steps.
    await openAssistant(page, property);
    const dialog = page.getByRole('dialog', { name: 'Transformer « Studio Zogbo » en ensemble' });
    await dialog.getByText('Étape 1 sur 4').waitFor();
    assert.equal(await dialog.locator('.wizard-step').count(), 4);
    await submitStep(page);
    await dialog.getByText('Étape 2 sur 4').waitFor();
    await typeInto(page, '.restructure-dialog [data-field="label"] input', 'A');
    await submitStep(page);
    await dialog.getByText('Étape 3 sur 4').waitFor();
    // " a" is "A" once trimmed and lower-cased.
    await typeInto(page, '.restructure-dialog [data-field="label@0"] input', ' a');
    await submitStep(page);
    await dialog.getByText('Deux unités ne peuvent pas porter le même libellé.').waitFor();
    await bothThemes(page, 'restructure-keyboard-labels-fr');
    await typeInto(page, '.restructure-dialog [data-field="label@0"] input', 'B');
    for (const [index, label] of [[1, 'C'], [2, 'D']]) {
      await tabToText(page, '+ Unité');
      await page.keyboard.press('Enter');
      await typeInto(page, `.restructure-dialog [data-field="label@${index}"] input`, label);
    }
    await submitStep(page);
    await dialog.getByText('Étape 4 sur 4').waitFor();
    await submitStep(page);
    await page.getByRole('status').filter({ hasText: '« Studio Zogbo » a été restructuré.' }).waitFor();
    let [stored] = await ok(invoke, 'list_properties', {});
    assert.equal(stored.category, 'multi');
    assert.deepEqual(stored.units.map((u) => u.label), ['A', 'B', 'C', 'D']);
    const unit = (label) => stored.units.find((u) => u.label === label);

    // Two active leases: a single property cannot keep both.
    const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
    const other = await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Paul' } });
    await ok(invoke, 'create_lease', { input: { unitId: unit('A').id, tenantId: tenant.id, startsOn: today, monthlyRentMinor: 50000 } });
    const second = await ok(invoke, 'create_lease', { input: { unitId: unit('B').id, tenantId: other.id, startsOn: today, monthlyRentMinor: 40000 } });
    await revisit(page);
    await openAssistant(page, stored);
    const back = page.getByRole('dialog', { name: 'Transformer « Studio Zogbo » en bien unique' });
    await back.locator('.banner.danger').getByText(/^Ce bien a 2 baux actifs\./).waitFor();
    await submitStep(page);
    await back.locator('.field-error').getByText(/^Ce bien a 2 baux actifs\./).waitFor();
    await bothThemes(page, 'restructure-keyboard-leases-fr');
    await page.keyboard.press('Escape');
    await back.waitFor({ state: 'detached' });

    // The second lease was an error; C gets a charge (history), D stays without.
    await ok(invoke, 'cancel_lease', { input: { leaseId: second.id, reason: 'Saisie en double' } });
    const head = { currency: 'XOF', sourceType: '', sourceId: 'pending', propertyId: stored.id };
    await ok(invoke, 'insert_charges', {
      items: [{
        charge: { propertyId: stored.id, unitId: unit('C').id, category: 'deposit', description: 'Caution', currency: 'XOF', amountMinor: 1000, dueDate: today },
        entry: { ...head, entryDate: today, description: 'Caution', lines: [line('tenant_receivable', '411', 'debitMinor', 1000), line('security_deposit_liability', '165', 'creditMinor', 1000)] },
      }],
      asOf: today,
    });
    [stored] = await ok(invoke, 'list_properties', {});
    await revisit(page);
    await openAssistant(page, stored);
    await back.getByText('Étape 1 sur 4').waitFor();
    // Only the let unit can be kept.
    assert.equal(await back.locator('input[name="keep-unit"]:not([disabled])').count(), 1);
    await submitStep(page);
    await back.getByText('Étape 2 sur 4').waitFor();
    const others = await back.locator('.restructure-other').allTextContents();
    assert.equal(others.filter((text) => text.includes('Archivée : elle a un historique')).length, 2);
    await submitStep(page);
    await back.getByText('Étape 3 sur 4').waitFor();
    await submitStep(page);
    await back.getByText('Étape 4 sur 4').waitFor();
    await bothThemes(page, 'restructure-keyboard-recap-fr');
    await submitStep(page);
    await page.getByRole('status').filter({ hasText: '« Studio Zogbo » a été restructuré.' }).waitFor();
    [stored] = await ok(invoke, 'list_properties', {});
    assert.deepEqual([stored.category, stored.propertyType], ['single', 'apartment']);
    assert.deepEqual(stored.units.map((u) => u.label), ['Studio Zogbo']);
    assert.deepEqual(stored.archivedUnits.map((u) => u.label).sort(), ['B', 'C']);
    assert.deepEqual(problems, []);
  });
});
