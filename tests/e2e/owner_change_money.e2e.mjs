// Money across a change of owner, on the screens: a property handed to another owner in the
// middle of November with its tenant's deposit, the advance the tenant paid and the December rent
// the former owner already collected; the end of another lease after the advance paid its next
// month; the former owner's November closed with the fee of the property that passed on dated on
// the former owner's last day of it. French, then the change dialog in English.
import assert from 'node:assert/strict';

import { bothThemes, ok, rentSynced, test } from './harness.mjs';

const line = (role, debitMinor, creditMinor, leaseId = null) => ({
  role, accountCode: 'x', leaseId, ...(debitMinor ? { debitMinor } : { creditMinor }),
});
const entry = (date, propertyId, sourceType, lines, description = sourceType) => ({
  entryDate: date, currency: 'XOF', description, sourceType, sourceId: 'pending', propertyId, lines,
});

let villa;
let studio;
let ade;
let cisse;

async function open(page, baseUrl, label) {
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText(label, { exact: true }).click();
}

test('two properties of one owner, their leases, rent paid ahead and an advance', async ({ page, invoke, baseUrl }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager', managementVatBasisPoints: 0 } });
  const today = await ok(invoke, 'current_date', {});
  assert.ok(today >= '2026-12-01', `the dates of this test are written for December 2026 or later (${today})`);
  ade = await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Ade', firstName: 'Kofi' } });
  cisse = await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Cisse', firstName: 'Mariam' } });
  await ok(invoke, 'create_mandate', { input: { ownerId: ade.id, startsOn: '2026-10-01', feeBasisPoints: 800 } });
  const create = (name) => ok(invoke, 'create_property', {
    input: { name, category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }] },
    ownerId: ade.id,
  });
  await create('Villa');
  await create('Studio');
  const properties = await ok(invoke, 'list_properties', {});
  villa = properties.find((p) => p.name === 'Villa');
  studio = properties.find((p) => p.name === 'Studio');
  const jean = await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Jean' } });
  const ama = await ok(invoke, 'create_tenant', { input: { lastName: 'Mensah', firstName: 'Ama' } });
  const villaLease = await ok(invoke, 'create_lease', {
    input: { unitId: villa.units[0].id, tenantId: jean.id, startsOn: '2026-10-01', dueDay: 10, monthlyRentMinor: 100000, securityDepositMinor: 50000 },
  });
  const studioLease = await ok(invoke, 'create_lease', {
    input: { unitId: studio.units[0].id, tenantId: ama.id, startsOn: '2026-11-01', dueDay: 5, monthlyRentMinor: 60000 },
  });
  const deposit = await ok(invoke, 'insert_charges', {
    items: [{
      charge: { propertyId: villa.id, unitId: villa.units[0].id, leaseId: villaLease.id, category: 'deposit', description: 'Dépôt de garantie — Jean Dossou',
        currency: 'XOF', amountMinor: 50000, dueDate: '2026-10-01' },
      entry: entry('2026-10-01', villa.id, 'charge', [line('tenant_receivable', 50000, 0, villaLease.id), line('security_deposit_liability', 0, 50000, villaLease.id)]),
    }],
    asOf: today,
  });
  // The studio's November, as the rent synchronisation writes it, paid with 60 000 kept ahead.
  const november = await ok(invoke, 'insert_charges', {
    items: [{
      charge: { propertyId: studio.id, unitId: studio.units[0].id, leaseId: studioLease.id, category: 'rent', description: 'Loyer 2026-11',
        currency: 'XOF', amountMinor: 60000, dueDate: '2026-11-05', periodStart: '2026-11-01', periodEnd: '2026-11-30' },
      entry: entry('2026-11-01', studio.id, 'charge', [line('tenant_receivable', 60000, 0, studioLease.id), line('rent_revenue', 0, 60000, studioLease.id)]),
    }],
    asOf: today,
  });
  const pay = (property, leaseId, allocations, advance, on) => {
    const total = allocations.reduce((s, a) => s + a.amountMinor, 0) + advance;
    const lines = [line('cash', total, 0, leaseId), line('tenant_receivable', 0, total - advance, leaseId)];
    if (advance) lines.push(line('tenant_prepayment', 0, advance, leaseId));
    return ok(invoke, 'record_payment', {
      input: {
        payment: { propertyId: property.id, leaseId, method: 'cash', currency: 'XOF', amountMinor: total, receivedOn: on },
        allocations, prepaymentMinor: advance, entry: entry(on, property.id, 'payment', lines, 'Loyer reçu'),
      },
    });
  };
  await pay(studio, studioLease.id, [{ chargeId: november.chargeIds[0], amountMinor: 60000 }], 60000, '2026-11-03');

  // The rent synchronisation of the start-up writes the other rents; the advance pays December.
  await page.goto(baseUrl);
  await rentSynced(page);
  const rents = (await ok(invoke, 'list_charges', { filter: { limit: 100 } })).filter((c) => c.category === 'rent');
  const rent = (leaseId, due) => rents.find((c) => c.leaseId === leaseId && c.dueDate === due);
  assert.equal(rent(studioLease.id, '2026-12-05').status, 'paid');
  await pay(villa, villaLease.id, [{ chargeId: deposit.chargeIds[0], amountMinor: 50000 }, { chargeId: rent(villaLease.id, '2026-10-10').id, amountMinor: 100000 }], 0, '2026-10-08');
  // November, and December paid ahead, with 100 000 more kept as an advance.
  await pay(villa, villaLease.id, [
    { chargeId: rent(villaLease.id, '2026-11-10').id, amountMinor: 100000 }, { chargeId: rent(villaLease.id, '2026-12-10').id, amountMinor: 100000 },
  ], 100000, '2026-11-08');
});

test('the villa passes to another owner from 16 November with its deposit, its advance and December', async ({ page, invoke, baseUrl }) => {
  await open(page, baseUrl, 'Biens');
  const card = page.locator(`#property-${villa.id}`);
  await card.getByRole('button', { name: 'Changer de propriétaire' }).click();
  const dialog = page.getByRole('dialog', { name: 'Changer le propriétaire de « Villa »' });
  await dialog.getByLabel(/^Nouveau propriétaire/).selectOption({ label: 'Mariam Cisse' });
  await dialog.getByLabel(/^À partir du/).fill('2026-11-16');
  await dialog.getByText('Dépôts de garantie détenus, transférés au nouveau propriétaire : 50 000 FCFA.', { exact: false }).waitFor();
  await dialog.getByText('Avances des locataires détenues, transférées avec le bien : 100 000 FCFA.', { exact: false }).waitFor();
  await dialog.getByText('10/12/2026 — Loyer', { exact: false }).waitFor();
  await dialog.getByText('(dont 100 000 FCFA déjà encaissés)', { exact: false }).waitFor();
  await bothThemes(page, 'owner-change-money-reassign-fr');
  await dialog.getByRole('button', { name: 'Changer de propriétaire' }).click();
  await page.getByText('Propriétaire changé.', { exact: true }).waitFor();

  // Each owner's November: the former one holds neither the deposit nor the advance, and keeps
  // November's rent; the new one holds both and December's rent.
  const held = async (owner) => {
    const d = await ok(invoke, 'owner_statement_data', { ownerId: owner.id, currency: 'XOF', periodStart: '2026-11-01', periodEnd: '2026-11-30' });
    let cash = d.openingCashMinor;
    let advances = d.openingAdvancesMinor;
    for (const l of d.lines) {
      if (['cash', 'bank', 'mobile_money'].includes(l.role)) cash += (l.debitMinor ?? 0) - (l.creditMinor ?? 0);
      if (l.role === 'tenant_prepayment') advances += (l.creditMinor ?? 0) - (l.debitMinor ?? 0);
    }
    return { cash, deposits: d.depositsHeldEndMinor, advances };
  };
  // Ade: the villa's October and November, the studio's 120 000 (its advance still held).
  assert.deepEqual(await held(ade), { cash: 100000 + 100000 + 120000, deposits: 0, advances: 60000 });
  assert.deepEqual(await held(cisse), { cash: 250000, deposits: 50000, advances: 100000 });
  const board = async (owner) => (await ok(invoke, 'dashboard_summary', { period: { start: '2026-11-01', end: '2026-11-30' }, asOf: '2026-11-30', ownerId: owner.id }))
    .find((d) => d.currency === 'XOF');
  assert.deepEqual([(await board(cisse)).depositsHeldMinor, (await board(cisse)).prepaymentsMinor, (await board(cisse)).cashBalanceMinor], [50000, 100000, 250000]);
  assert.deepEqual([(await board(ade)).depositsHeldMinor, (await board(ade)).prepaymentsMinor], [0, 60000]);
});

test('the studio\'s lease ends on 30 November: December, paid by the advance alone, is undone', async ({ page, invoke, baseUrl }) => {
  await open(page, baseUrl, 'Locataires & baux');
  await page.getByRole('tab', { name: 'Baux' }).click();
  const row = page.locator('tr', { hasText: 'Ama Mensah' });
  await row.getByRole('button', { name: 'Clore', exact: true }).click();
  await page.getByLabel(/^Date de clôture/).fill('2026-11-30');
  await page.getByRole('button', { name: 'OK', exact: true }).click();
  const confirm = page.getByRole('dialog');
  await confirm.getByText('1 loyer(s) postérieur(s) à la fin seront annulés (60 000 FCFA).', { exact: true }).waitFor();
  await confirm.getByText('L’avance du locataire en avait réglé 60 000 FCFA : ce montant lui revient sur son avance.', { exact: true }).waitFor();
  await bothThemes(page, 'owner-change-money-lease-end-fr');
  await confirm.getByRole('button', { name: 'Clore le bail', exact: true }).click();
  await page.getByRole('status').filter({ hasText: 'Bail clos.' }).waitFor();
  // The settlement dialog opens on the whole advance, December's 60 000 back in it.
  await page.getByRole('dialog', { name: 'Régler le dépôt de garantie' }).waitFor();
  const [lease] = (await ok(invoke, 'list_leases', {})).filter((l) => l.unitId === studio.units[0].id);
  assert.equal(lease.advanceHeldMinor, 60000);
  const december = (await ok(invoke, 'list_charges', { filter: { limit: 100 } })).find((c) => c.leaseId === lease.id && c.dueDate === '2026-12-05');
  assert.deepEqual([december.status, december.amountPaidMinor], ['cancelled', 0]);
  await page.keyboard.press('Escape');
});

test('the former owner\'s November closes, the villa\'s fee dated on 15 November', async ({ page, invoke, baseUrl }) => {
  await open(page, baseUrl, 'Propriétaires');
  await page.locator('.owners-table tr', { hasText: 'Kofi Ade' }).first().getByRole('button', { name: 'Fiche' }).click();
  const panel = page.locator('.owner-detail .statement-panel');
  await panel.getByText('Novembre 2026', { exact: true }).waitFor();
  await panel.getByRole('button', { name: 'Arrêter la période' }).click();
  const confirm = page.getByRole('dialog');
  await confirm.getByText('Arrêter Novembre 2026 pour Kofi Ade ?', { exact: true }).waitFor();
  await bothThemes(page, 'owner-change-money-closing-fr');
  await confirm.getByRole('button', { name: 'Arrêter la période' }).click();
  await page.getByText('Période arrêtée.', { exact: true }).waitFor();
  const [closing] = await ok(invoke, 'list_owner_closings', { ownerId: ade.id });
  assert.deepEqual([closing.periodStart, closing.periodEnd, closing.cancelledAt], ['2026-11-01', '2026-11-30', null]);
  const fees = await ok(invoke, 'closing_expenses', { closingId: closing.id });
  // 8 % of what each property collected in November while Ade held it.
  assert.deepEqual(fees.map((f) => [f.propertyId, f.incurredOn, f.amountMinor]).sort(), [
    [studio.id, '2026-11-30', 9600], [villa.id, '2026-11-15', 24000],
  ].sort());
});

test('the change dialog in English', async ({ page, invoke, baseUrl }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'en' },
  });
  await open(page, baseUrl, 'Properties');
  await page.locator(`#property-${villa.id}`).getByRole('button', { name: 'Change owner' }).click();
  const dialog = page.getByRole('dialog', { name: /Villa/ });
  await dialog.getByLabel(/^New owner/).selectOption({ label: 'Kofi Ade' });
  await dialog.getByLabel(/^From/).fill('2026-12-16');
  await dialog.getByText('Tenant advances held, transferred with the property: ', { exact: false }).waitFor();
  await bothThemes(page, 'owner-change-money-reassign-en');
  await page.keyboard.press('Escape');
});
