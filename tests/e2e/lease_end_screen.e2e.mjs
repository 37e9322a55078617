// The leases list of the tenants and leases screen on a real bridge: a lease whose deposit was
// paid is ended today through its preview, the settlement dialog that follows withholds part of
// the deposit, and a lease created in error is cancelled with its reason; in French and in
// English, light and dark.
import assert from 'node:assert/strict';

import { bothThemes, makeInvoke, ok, startBooks, test, watchConsole, withBridge } from './harness.mjs';

const TEXTS = {
  fr: {
    nav: /^Locataires & baux/, leasesTab: 'Baux', end: 'Clore', ok: 'OK', endConfirm: 'Clore le bail', ended: 'Bail clos.',
    depositTitle: 'Régler le dépôt de garantie', withheld: /^Montant retenu/, record: 'Enregistrer le règlement',
    settled: 'Dépôt de garantie réglé.', cancel: 'Annuler', reason: 'Motif (5 caractères minimum)', cancelConfirm: 'Annuler le bail',
    cancelled: 'Bail annulé.', held: 'Vous détenez',
    settledOnRule: 'Elle date le règlement du dépôt et son écriture.',
    methodRule: 'Il indique comment le remboursement est versé, et le compte de trésorerie crédité.',
    required: /^Champ obligatoire\./,
  },
  en: {
    nav: /^Tenants & leases/, leasesTab: 'Leases', end: 'End', ok: 'OK', endConfirm: 'End lease', ended: 'Lease ended.',
    depositTitle: 'Settle the security deposit', withheld: /^Amount withheld/, record: 'Record settlement',
    settled: 'Security deposit settled.', cancel: 'Cancel', reason: 'Reason (at least 5 characters)', cancelConfirm: 'Cancel lease',
    cancelled: 'Lease cancelled.', held: 'You hold',
    settledOnRule: 'It dates the deposit settlement and its entry.',
    methodRule: 'It says how the refund is paid, and which cash account is credited.',
    required: /^Required field\./,
  },
};

const line = (role, code, side, amount, leaseId = null) => ({ role, accountCode: code, [side]: amount, leaseId });

async function flow(page, baseUrl, locale) {
  const x = TEXTS[locale];
  const problems = watchConsole(page);
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  const today = await startBooks(invoke, locale, 'owner_company');
  await ok(invoke, 'create_property', {
    input: {
      name: 'Cour Akpakpa', category: 'multi', propertyType: 'apartment_building', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
      units: [{ label: 'A1', unitType: 'apartment' }, { label: 'B1', unitType: 'apartment' }],
    },
  });
  const [property] = await ok(invoke, 'list_properties', {});
  const unit = (label) => property.units.find((u) => u.label === label).id;
  const awa = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
  const marc = await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Marc' } });
  const startsOn = `${today.slice(0, 7)}-01`;
  const lease = await ok(invoke, 'create_lease', {
    input: { unitId: unit('A1'), tenantId: awa.id, startsOn, monthlyRentMinor: 100000, securityDepositMinor: 200000 },
  });
  await ok(invoke, 'create_lease', { input: { unitId: unit('B1'), tenantId: marc.id, startsOn, monthlyRentMinor: 80000 } });
  // The deposit of the first lease, invoiced and paid.
  const head = { currency: 'XOF', sourceType: '', sourceId: 'pending', propertyId: lease.propertyId };
  const { chargeIds: [deposit] } = await ok(invoke, 'insert_charges', {
    items: [{
      charge: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, category: 'deposit', description: 'Dépôt de garantie — Awa Koffi', currency: 'XOF', amountMinor: 200000, dueDate: startsOn },
      entry: { ...head, entryDate: startsOn, description: 'Dépôt', lines: [line('tenant_receivable', '411', 'debitMinor', 200000, lease.id), line('security_deposit_liability', '165', 'creditMinor', 200000)] },
    }],
    asOf: today,
  });
  await ok(invoke, 'record_payment', {
    input: {
      payment: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: awa.id, method: 'cash', currency: 'XOF', amountMinor: 200000, receivedOn: startsOn },
      allocations: [{ chargeId: deposit, amountMinor: 200000 }],
      entry: { ...head, entryDate: startsOn, description: 'Encaissement', lines: [line('cash', '571', 'debitMinor', 200000), line('tenant_receivable', '411', 'creditMinor', 200000, lease.id)] },
    },
  });

  await page.reload();
  await page.getByRole('button', { name: x.nav }).first().click();
  await page.getByRole('tab', { name: x.leasesTab }).click();

  // The end of Awa Koffi's lease today: the preview's confirmation, then the settlement dialog.
  const awaRow = page.locator('tr', { hasText: 'Awa Koffi' });
  await awaRow.getByRole('button', { name: x.end, exact: true }).click();
  await page.getByRole('button', { name: x.ok, exact: true }).click();
  const confirm = page.getByRole('dialog');
  await confirm.getByText(x.held).waitFor();
  await bothThemes(page, `lease-end-confirm-${locale}`);
  await confirm.getByRole('button', { name: x.endConfirm, exact: true }).click();
  await page.getByRole('status').filter({ hasText: x.ended }).waitFor();
  const dialog = page.getByRole('dialog', { name: x.depositTitle });
  await dialog.waitFor();
  // The settlement's rules: the date and the method are required, each with its "?" reason; a
  // blank date stops the recording, says why under the field and takes the focus.
  for (const [field, rule] of [['settledOn', x.settledOnRule], ['method', x.methodRule]]) {
    const block = dialog.locator(`[data-field="${field}"]`);
    assert.equal(await block.locator('.required-mark').count(), 1, field);
    await block.locator('.why-button').click();
    assert.equal(await block.locator('.field-why').innerText(), rule);
  }
  const date = dialog.locator('[data-field="settledOn"] input');
  await date.fill('');
  await dialog.getByRole('button', { name: x.record, exact: true }).click();
  const blank = dialog.locator('[data-field="settledOn"] .field-error');
  await blank.waitFor();
  assert.match(await blank.innerText(), x.required);
  assert.equal(await date.evaluate((el) => el === document.activeElement), true);
  assert.equal((await ok(invoke, 'list_deposit_settlements', { leaseId: lease.id })).length, 0);
  await date.fill(today);
  await dialog.getByLabel(x.withheld).fill('15000');
  await bothThemes(page, `lease-end-deposit-${locale}`);
  await dialog.getByRole('button', { name: x.record, exact: true }).click();
  await page.getByRole('status').filter({ hasText: x.settled }).waitFor();
  await dialog.waitFor({ state: 'detached' });

  // The lease created in error, cancelled with its reason.
  const marcRow = page.locator('tr', { hasText: 'Marc Dossou' });
  await marcRow.getByRole('button', { name: x.cancel, exact: true }).click();
  await page.getByRole('dialog').getByLabel(x.reason).fill('Créé par erreur');
  await page.getByRole('dialog').getByRole('button', { name: x.cancelConfirm, exact: true }).click();
  await page.getByRole('status').filter({ hasText: x.cancelled }).waitFor();
  await bothThemes(page, `lease-end-list-${locale}`);

  const leases = Object.fromEntries((await ok(invoke, 'list_leases', {})).map((l) => [l.tenantName, l]));
  assert.equal(leases['Awa Koffi'].status, 'ended');
  assert.equal(leases['Awa Koffi'].endsOn, today);
  assert.equal(leases['Awa Koffi'].depositSettledMinor, 200000);
  assert.equal(leases['Marc Dossou'].status, 'cancelled');
  const [settlement] = await ok(invoke, 'list_deposit_settlements', { leaseId: lease.id });
  assert.deepEqual([settlement.refundedMinor, settlement.withheldMinor, settlement.method], [185000, 15000, 'mobile_money']);
  const units = (await ok(invoke, 'list_properties', {}))[0].units.map((u) => u.occupancyStatus);
  assert.deepEqual(units, ['vacant', 'vacant']);
  // The rents the page issued for the cancelled lease were reversed with it.
  const open = await ok(invoke, 'list_charges', { filter: { leaseId: leases['Marc Dossou'].id, statuses: ['due', 'partially_paid', 'overdue'] } });
  assert.deepEqual(open, []);
  assert.deepEqual(problems, []);
}

for (const locale of ['fr', 'en']) {
  test(`a lease ended, its deposit settled and a lease cancelled from the leases list (${locale})`, async ({ page }) => {
    await withBridge(null, (baseUrl) => flow(page, baseUrl, locale));
  });
}
