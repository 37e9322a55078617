// The owners screen as a new manager meets it: two properties held by the organization itself,
// the set-up guide followed (owners created from the keyboard, a property assigned since its
// origin), the other property handed to another owner from a date with its deposit through the
// properties screen, a mandate and its amendment, November's statement read, a payout recorded,
// the month closed and the closing cancelled, the statement and fee report saved as CSV and
// compared byte for byte. Then the same screens in English. Light and dark screenshots.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { bothThemes, ok, rentSynced, test, until, watchConsole } from './harness.mjs';

const line = (role, debitMinor, creditMinor, leaseId = null) => ({
  role, accountCode: 'x', leaseId, ...(debitMinor ? { debitMinor } : { creditMinor }),
});
const entry = (date, propertyId, sourceType, lines, description = sourceType) => ({
  entryDate: date, currency: 'XOF', description, sourceType, sourceId: 'pending', propertyId, lines,
});

// Every save dialog answers a file of this folder named as proposed.
const saveDir = mkdtempSync(path.join(tmpdir(), 'quillmere-owners-screen-'));
async function answerSaveDialogs(page) {
  const proposed = [];
  await page.route('**/invoke/dialog_save', async (route) => {
    const args = JSON.parse(route.request().postData() || '{}');
    proposed.push(args.defaultPath);
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(path.join(saveDir, args.defaultPath)) });
  });
  return proposed;
}

async function typeInto(page, locator, text) {
  await locator.focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

async function openOwners(page, baseUrl, label) {
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText(label, { exact: true }).click();
}

let villa;
let sika;
let today;

test('two properties of the organization with their leases, rent and a collected deposit', async ({ page, invoke, baseUrl }) => {
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  assert.ok(today >= '2026-12-01', `the dates of this test are written for December 2026 or later (${today})`);
  const create = (name, city) => ok(invoke, 'create_property', {
    input: { name, category: 'single', propertyType: 'apartment', city, countryCode: 'BJ', currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }] },
  });
  await create('Villa Ade', 'Cotonou');
  await create('Résidence Sika', 'Porto-Novo');
  const properties = await ok(invoke, 'list_properties', {});
  villa = properties.find((p) => p.name === 'Villa Ade');
  sika = properties.find((p) => p.name === 'Résidence Sika');
  const jean = await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Jean' } });
  const ama = await ok(invoke, 'create_tenant', { input: { lastName: 'Mensah', firstName: 'Ama' } });
  const villaLease = await ok(invoke, 'create_lease', {
    input: { unitId: villa.units[0].id, tenantId: jean.id, startsOn: '2026-11-01', dueDay: 1, monthlyRentMinor: 100000 },
  });
  const sikaLease = await ok(invoke, 'create_lease', {
    input: { unitId: sika.units[0].id, tenantId: ama.id, startsOn: '2026-10-01', dueDay: 1, monthlyRentMinor: 80000, securityDepositMinor: 50000 },
  });
  const deposit = await ok(invoke, 'insert_charges', {
    items: [{
      charge: { propertyId: sika.id, unitId: sika.units[0].id, leaseId: sikaLease.id, category: 'deposit', description: 'Dépôt de garantie — Ama Mensah',
        currency: 'XOF', amountMinor: 50000, dueDate: '2026-10-01' },
      entry: entry('2026-10-01', sika.id, 'charge', [line('tenant_receivable', 50000, 0, sikaLease.id), line('security_deposit_liability', 0, 50000, sikaLease.id)]),
    }],
    asOf: today,
  });

  // The rent synchronisation of the start-up writes the monthly rents.
  await page.goto(baseUrl);
  await rentSynced(page);
  const rents = (await ok(invoke, 'list_charges', { filter: { limit: 100 } })).filter((c) => c.category === 'rent');
  const rent = (leaseId, due) => rents.find((c) => c.leaseId === leaseId && c.dueDate === due);
  const pay = (property, leaseId, allocations, on) => ok(invoke, 'record_payment', {
    input: {
      payment: { propertyId: property.id, leaseId, method: 'cash', currency: 'XOF', amountMinor: allocations.reduce((s, a) => s + a.amountMinor, 0), receivedOn: on },
      allocations,
      entry: entry(on, property.id, 'payment', [
        line('cash', allocations.reduce((s, a) => s + a.amountMinor, 0), 0, leaseId),
        line('tenant_receivable', 0, allocations.reduce((s, a) => s + a.amountMinor, 0), leaseId),
      ], 'Loyer reçu'),
    },
  });
  await pay(sika, sikaLease.id, [{ chargeId: deposit.chargeIds[0], amountMinor: 50000 }, { chargeId: rent(sikaLease.id, '2026-10-01').id, amountMinor: 80000 }], '2026-10-01');
  await pay(villa, villaLease.id, [{ chargeId: rent(villaLease.id, '2026-11-01').id, amountMinor: 100000 }], '2026-11-06');
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager', managementVatBasisPoints: 1800 } });
});

test('the guide followed: owners created from the keyboard, a property assigned since its origin', async ({ page, invoke, baseUrl }) => {
  const problems = watchConsole(page);
  await openOwners(page, baseUrl, 'Propriétaires');
  await page.getByRole('heading', { name: 'Mise en place de la gestion pour compte de tiers' }).waitFor();
  await page.getByText('1. Vérifiez le propriétaire qui représente vos propres biens : « Agence Sud ». S’il s’agit en réalité d’un mandant, renommez-le.', { exact: false }).waitFor();
  await page.getByText('votre propre compte', { exact: true }).waitFor();
  // The self owner is never archived; the guide offers no assignment while it is the only owner.
  assert.equal(await page.getByRole('button', { name: 'Archiver' }).count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Affecter' }).count(), 0);
  await bothThemes(page, 'owners-guide-fr');

  // Step 2 from the guide: a person, Tab from field to field, Enter to add.
  await page.locator('.owners-guide').getByRole('button', { name: 'Nouveau propriétaire' }).click();
  const form = page.locator('.owner-form');
  await form.getByLabel(/^Nom/).focus();
  await page.keyboard.press('Enter');
  await page.getByText(/Champ obligatoire\. Il désigne le propriétaire sur les comptes rendus/).waitFor();
  assert.equal((await ok(invoke, 'list_owners', {})).length, 1);
  await page.keyboard.type('  Koffi ');
  await page.keyboard.press('Tab');
  await page.keyboard.type('Awa');
  await page.keyboard.press('Tab');
  await page.keyboard.type('IFU 3201900');
  await bothThemes(page, 'owners-form-fr');
  await page.keyboard.press('Enter');
  await page.getByText('Propriétaire « Awa Koffi » créé.', { exact: true }).waitFor();

  // A company: the kind chosen with the arrow keys shows the legal form in place of the first name.
  await page.locator('.owners-guide').getByRole('button', { name: 'Nouveau propriétaire' }).click();
  await form.getByLabel(/^Type de propriétaire/).focus();
  await page.keyboard.press('ArrowDown');
  await form.getByLabel(/^Raison sociale/).waitFor();
  await typeInto(page, form.getByLabel(/^Raison sociale/), 'Acme');
  await page.keyboard.press('Tab');
  await page.keyboard.type('SARL');
  await page.keyboard.press('Enter');
  await page.getByText('Propriétaire « Acme (SARL) » créé.', { exact: true }).waitFor();
  const owners = await ok(invoke, 'list_owners', {});
  assert.deepEqual(owners.map((o) => [o.displayName, o.registrationId ?? null]), [['Agence Sud', null], ['Acme (SARL)', null], ['Awa Koffi', 'IFU 3201900']]);
  const awa = owners.find((o) => o.displayName === 'Awa Koffi');

  // Step 3: the Villa to Awa Koffi since its origin.
  const row = page.locator('.owners-guide tr', { hasText: 'Villa Ade' });
  await row.locator('select').selectOption(awa.id);
  await page.locator('.owners-guide').scrollIntoViewIfNeeded();
  await bothThemes(page, 'owners-guide-assign-fr');
  await row.getByRole('button', { name: 'Affecter' }).click();
  await page.getByText('« Villa Ade » affecté à Awa Koffi.', { exact: true }).waitFor();
  const periods = await ok(invoke, 'property_ownerships', { propertyId: villa.id });
  assert.deepEqual(periods.map((p) => [p.ownerName, p.startsOn, p.endsOn]), [['Awa Koffi', null, null]]);
  assert.deepEqual(problems.filter((p) => !/status of 400/.test(p)), []);
});

test('the other property changes owner from a date with its deposit, in the dialog of the properties screen', async ({ page, invoke, baseUrl }) => {
  await openOwners(page, baseUrl, 'Biens');
  const card = page.locator(`#property-${sika.id}`);
  await card.getByRole('button', { name: 'Changer de propriétaire' }).click();
  const dialog = page.getByRole('dialog', { name: 'Changer le propriétaire de « Résidence Sika »' });
  await dialog.getByText('Propriétaire actuel : Agence Sud', { exact: true }).waitFor();
  // Neither the current owner nor an archived one is offered (the owners arrive after the dialog
  // opens: the list is read once they are there).
  const offered = dialog.getByLabel(/^Nouveau propriétaire/).locator('option');
  await until(async () => (await offered.count()) > 1, 'the owners offered');
  assert.deepEqual(await offered.allInnerTexts(), ['—', 'Acme (SARL)', 'Awa Koffi']);
  await dialog.getByLabel(/^Nouveau propriétaire/).selectOption({ label: 'Acme (SARL)' });
  // From December the unpaid November rent blocks the change.
  await dialog.getByLabel(/^À partir du/).fill('2026-12-01');
  await dialog.getByText(/^Ces échéances antérieures à la date restent dues/).waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Changer de propriétaire' }).isDisabled(), true);
  await dialog.getByLabel(/^À partir du/).fill('2026-11-01');
  await dialog.getByText(/^Ces échéances antérieures à la date restent dues/).waitFor({ state: 'detached' });
  await dialog.getByText('Dépôts de garantie détenus, transférés au nouveau propriétaire : 50 000 FCFA.', { exact: false }).waitFor();
  assert.equal(await dialog.getByRole('button', { name: 'Changer de propriétaire' }).isDisabled(), false);
  await bothThemes(page, 'owners-reassign-dialog-fr');
  await dialog.getByRole('button', { name: 'Changer de propriétaire' }).click();
  await page.getByText('Propriétaire changé.', { exact: true }).waitFor();
  const periods = await ok(invoke, 'property_ownerships', { propertyId: sika.id });
  assert.deepEqual(periods.map((p) => [p.ownerName, p.startsOn, p.endsOn]), [['Agence Sud', null, '2026-10-31'], ['Acme (SARL)', '2026-11-01', null]]);
  const transfers = (await ok(invoke, 'list_journal', { filter: {} })).filter((r) => r.sourceType === 'deposit_transfer');
  assert.deepEqual(transfers.map((r) => [r.entryDate, r.role, r.debitMinor ?? 0, r.creditMinor ?? 0]).sort(), [
    ['2026-11-01', 'bank', 0, 50000], ['2026-11-01', 'bank', 50000, 0],
    ['2026-11-01', 'security_deposit_liability', 0, 50000], ['2026-11-01', 'security_deposit_liability', 50000, 0],
  ].sort());
  // Reopened: the history now shows both periods.
  await card.getByRole('button', { name: 'Changer de propriétaire' }).click();
  await dialog.getByText('Historique des propriétaires', { exact: true }).waitFor();
  await dialog.getByText('Agence Sud — du l’origine au 31/10/2026', { exact: true }).waitFor();
  await dialog.getByText('Acme (SARL) — du 01/11/2026 au aujourd’hui', { exact: true }).waitFor();
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
});

test('a mandate and its amendment, November read, a payout, the month closed and reopened, both CSV files', async ({ page, invoke, baseUrl }) => {
  const proposed = await answerSaveDialogs(page);
  await openOwners(page, baseUrl, 'Propriétaires');
  // The self owner holds no property any more: once the owners are shown, the guide is gone.
  await page.locator('#owners-title').waitFor();
  const awaRow = page.locator('.owners-table tr', { hasText: 'Awa Koffi' }).first();
  await awaRow.waitFor();
  assert.equal(await page.getByRole('heading', { name: 'Mise en place de la gestion pour compte de tiers' }).count(), 0);
  await awaRow.getByRole('button', { name: 'Fiche' }).click();
  const detail = page.locator('.owner-detail');
  await detail.getByText('IFU 3201900', { exact: true }).waitFor();

  // A mandate at 8 %, then a rate out of range refused under the rate, then the amendment at 10 %.
  await detail.getByRole('button', { name: 'Nouveau mandat ou avenant' }).click();
  const mandate = detail.locator('.mandate-form');
  await typeInto(page, mandate.getByLabel(/^Référence du mandat/), 'MG-2026-001');
  await mandate.getByLabel(/^En vigueur à partir du/).fill('2026-10-01');
  await typeInto(page, mandate.getByLabel(/^Taux d’honoraires/), '120');
  await page.keyboard.press('Enter');
  await mandate.getByText('Le taux d’honoraires doit être compris entre 0 et 100 %.', { exact: false }).waitFor();
  assert.deepEqual(await ok(invoke, 'list_mandates', {}), []);
  await typeInto(page, mandate.getByLabel(/^Taux d’honoraires/), '8');
  await bothThemes(page, 'owners-mandate-form-fr');
  await page.keyboard.press('Enter');
  await page.getByText('Mandat enregistré.', { exact: true }).waitFor();
  await detail.getByRole('button', { name: 'Nouveau mandat ou avenant' }).click();
  await typeInto(page, mandate.getByLabel(/^Référence du mandat/), 'MG-2026-001-A1');
  await mandate.getByLabel(/^En vigueur à partir du/).fill('2026-11-15');
  await typeInto(page, mandate.getByLabel(/^Taux d’honoraires/), '10');
  await page.keyboard.press('Enter');
  await page.getByText('Mandat enregistré.', { exact: true }).waitFor();
  const mandates = await ok(invoke, 'list_mandates', {});
  assert.deepEqual(mandates.map((m) => [m.reference, m.startsOn, m.endsOn, m.feeBasisPoints]), [
    ['MG-2026-001-A1', '2026-11-15', null, 1000], ['MG-2026-001', '2026-10-01', '2026-11-14', 800],
  ]);
  await awaRow.getByText('10 % · depuis le 15/11/2026 · mensuelle', { exact: true }).waitFor();

  // November, the month before this one: 100,000 collected under the 8 % mandate, 9,440 of fees.
  const panel = detail.locator('.statement-panel');
  await panel.getByText('Novembre 2026', { exact: true }).waitFor();
  const rowOf = async (label) => (await panel.locator('tr', { hasText: label }).first().innerText()).replace(/\s+/g, ' ').trim();
  assert.equal(await rowOf('Encaissements'), 'Encaissements 100 000 FCFA');
  assert.equal(await rowOf('Disponible à reverser'), 'Disponible à reverser 100 000 FCFA');
  assert.equal(await rowOf('Total'), 'Total 100 000 FCFA 8 000 FCFA 1 440 FCFA 9 440 FCFA');
  await panel.getByText('Disponible à reverser après honoraires : 90 560 FCFA', { exact: true }).waitFor();
  await panel.getByText('Le solde se démontre', { exact: false }).waitFor();
  await panel.scrollIntoViewIfNeeded();
  await bothThemes(page, 'owners-panel-fr');

  // The payout of what is left after fees, dated in November.
  await panel.getByRole('button', { name: 'Enregistrer un reversement ou un apport' }).click();
  const movement = panel.locator('.movement-form');
  await movement.getByText('Disponible à reverser sur la période affichée : 90 560 FCFA.', { exact: false }).waitFor();
  await movement.getByRole('button', { name: 'Reprendre ce montant' }).press('Enter');
  assert.equal(await movement.getByLabel(/^Montant \(XOF\)/).inputValue(), '90560');
  assert.equal(await movement.getByLabel(/^Libellé/).inputValue(), 'Reversement — Awa Koffi');
  await movement.getByLabel(/^Date/).fill('2026-11-30');
  await bothThemes(page, 'owners-movement-form-fr');
  await movement.getByLabel(/^Libellé/).press('Enter');
  await panel.getByText('Mouvement enregistré.', { exact: true }).waitFor();
  await panel.getByText('30/11/2026 — Reversement au propriétaire — 90 560 FCFA · Reversement — Awa Koffi', { exact: true }).waitFor();
  await panel.getByText('Disponible à reverser après honoraires : 0 FCFA', { exact: true }).waitFor();

  // The statement saved as CSV.
  await panel.getByRole('button', { name: 'Compte rendu (CSV)…' }).click();
  await panel.getByText(/^Compte rendu enregistré : /).waitFor();
  assert.equal(proposed.at(-1), 'compte-rendu-awa-koffi-novembre-2026.csv');
  const statementCsv = readFileSync(path.join(saveDir, 'compte-rendu-awa-koffi-novembre-2026.csv'), 'utf8');
  assert.equal(statementCsv, [
    '\uFEFFRubrique;Date;Libellé;Bien;Montant;Devise',
    'Compte rendu de gestion;;Trésorerie d’ouverture;;0;XOF',
    'Compte rendu de gestion;;Encaissements;;100000;XOF',
    'Compte rendu de gestion;;Contre-passations;;0;XOF',
    'Compte rendu de gestion;;Dépenses payées pour son compte;;0;XOF',
    'Compte rendu de gestion;;Honoraires retenus;;0;XOF',
    'Compte rendu de gestion;;Dépôts remboursés;;0;XOF',
    'Compte rendu de gestion;;Reversements;;-90560;XOF',
    'Compte rendu de gestion;;Apports;;0;XOF',
    'Compte rendu de gestion;;Autres mouvements;;0;XOF',
    'Compte rendu de gestion;;Trésorerie de clôture;;9440;XOF',
    'Compte rendu de gestion;;dont dépôts de garantie détenus (dus aux locataires);;0;XOF',
    'Compte rendu de gestion;;Disponible à reverser;;9440;XOF',
    'Compte rendu de gestion;;Disponible à reverser après honoraires;;0;XOF',
    'Honoraires de la période, passés à l’arrêté;;Assiette;Villa Ade;100000;XOF',
    'Honoraires de la période, passés à l’arrêté;;HT;Villa Ade;8000;XOF',
    'Honoraires de la période, passés à l’arrêté;;TVA;Villa Ade;1440;XOF',
    'Honoraires de la période, passés à l’arrêté;;TTC;Villa Ade;9440;XOF',
    'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Appelé;Villa Ade;100000;XOF',
    'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Encaissé;Villa Ade;100000;XOF',
    'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Dépôts encaissés;Villa Ade;0;XOF',
    'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Reste dû;Villa Ade;0;XOF',
    'Détail des mouvements;2026-11-06;Encaissements — Loyer reçu;Villa Ade;100000;XOF',
    'Détail des mouvements;2026-11-30;Reversements — Reversement — Awa Koffi;;-90560;XOF',
    '',
  ].join('\r\n'));

  // The statement as PDF.
  await panel.getByRole('button', { name: 'Compte rendu (PDF)…' }).click();
  await panel.getByText(/^Compte rendu enregistré : .*\.pdf$/).waitFor();
  const pdf = path.join(saveDir, 'compte-rendu-awa-koffi-novembre-2026.pdf');
  assert.ok(existsSync(pdf));
  assert.equal(readFileSync(pdf).subarray(0, 5).toString(), '%PDF-');

  // November closed, with its fee from the bank.
  await panel.getByRole('button', { name: 'Arrêter la période' }).click();
  const confirm = page.getByRole('dialog');
  await confirm.getByText('Arrêter Novembre 2026 pour Awa Koffi ?', { exact: true }).waitFor();
  await confirm.getByText('Les honoraires (9 440 FCFA TTC) sont passés en dépense, bien par bien, au 30/11/2026.', { exact: false }).waitFor();
  await bothThemes(page, 'owners-close-confirm-fr');
  // The keyboard stays inside the dialog: Tab and Shift+Tab go round its buttons.
  for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    assert.ok(await confirm.evaluate((d) => d.contains(document.activeElement)), key);
  }
  await confirm.getByRole('button', { name: 'Arrêter la période' }).click();
  await page.getByText('Période arrêtée.', { exact: true }).waitFor();
  await panel.locator('.locked').getByText(/Période arrêtée le \d\d\/\d\d\/\d{4}/).waitFor();
  assert.equal(await panel.getByText('Honoraires de la période, passés à l’arrêté', { exact: true }).count(), 0);
  const [closing] = await ok(invoke, 'list_owner_closings', { ownerId: mandates[0].ownerId });
  assert.deepEqual([closing.periodStart, closing.periodEnd, closing.feeExpenseIds.length, closing.totals.feesTtcMinor, closing.totals.availableAfterFeesMinor],
    ['2026-11-01', '2026-11-30', 1, 9440, 0]);
  const [fee] = await ok(invoke, 'closing_expenses', { closingId: closing.id });
  assert.deepEqual([fee.category, fee.amountMinor, fee.incurredOn, fee.paidWith, fee.vendor, fee.description],
    ['management_fees', 9440, '2026-11-30', 'bank_transfer', 'Agence Sud', 'Honoraires de gestion Novembre 2026 — Villa Ade']);
  await panel.locator('.closing-history li').first().waitFor();
  const flat = (text) => text.replace(/[\s\u00a0\u202f]+/g, ' ').trim();
  assert.match(flat(await panel.locator('.closing-history li').first().innerText()), /^01\/11\/2026 → 30\/11\/2026 · XOF en vigueur · Honoraires TTC 9 440 FCFA/);
  await bothThemes(page, 'owners-panel-closed-fr');

  // The closing cancelled: four characters refused on the field, then a reason.
  await panel.getByRole('button', { name: 'Annuler l’arrêté' }).click();
  await page.keyboard.type('abcd');
  await page.keyboard.press('Enter');
  await panel.locator('.cancel-closing input[aria-invalid="true"]').waitFor();
  await panel.locator('.cancel-closing').scrollIntoViewIfNeeded();
  await bothThemes(page, 'owners-cancel-form-fr');
  await panel.locator('.cancel-closing input').focus();
  assert.equal((await ok(invoke, 'list_owner_closings', { ownerId: closing.ownerId }))[0].cancelledAt, null);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Erreur de taux');
  await page.keyboard.press('Enter');
  await page.getByText('Arrêté annulé : la période est rouverte et ses honoraires contre-passés.', { exact: true }).waitFor();
  await panel.getByText(/annulé le .* — Erreur de taux/).waitFor();
  await panel.getByText('Disponible à reverser après honoraires : 0 FCFA', { exact: true }).waitFor();
  const reversal = (await ok(invoke, 'list_journal', { filter: {} })).filter((r) => r.sourceType === 'expense_reversal');
  assert.deepEqual(reversal.map((r) => [r.entryDate, r.role, r.debitMinor ?? 0, r.creditMinor ?? 0]).sort(), [
    ['2026-11-30', 'bank', 9440, 0], ['2026-11-30', 'expense_management_fees', 0, 9440],
  ]);

  // The fee report of November over every owner.
  await page.locator('.fee-state').getByRole('button', { name: 'État des honoraires (CSV)…' }).click();
  await page.getByText(/^État des honoraires enregistré : /).waitFor();
  assert.equal(proposed.at(-1), 'etat-des-honoraires-novembre-2026.csv');
  assert.equal(readFileSync(path.join(saveDir, 'etat-des-honoraires-novembre-2026.csv'), 'utf8'), [
    '\uFEFFPropriétaire;Mandat;Période;Bien;Devise;Assiette;Honoraires HT;TVA;Honoraires TTC;Période arrêtée',
    'Awa Koffi;MG-2026-001-A1 · 10\u00a0% · Tout l’encaissé, hors dépôts de garantie;Novembre 2026;Villa Ade;XOF;100000;8000;1440;9440;Non',
    '',
  ].join('\r\n'));
  await page.locator('.fee-state').scrollIntoViewIfNeeded();
  await bothThemes(page, 'owners-screen-fr');
});

test('the same screens in English', async ({ page, invoke, baseUrl }) => {
  const proposed = await answerSaveDialogs(page);
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'en' },
  });
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await openOwners(page, baseUrl, 'Owners');
  await page.getByText('A property belongs to a single owner: joint ownership is not supported.', { exact: true }).waitFor();
  await page.getByText('your own account', { exact: true }).waitFor();
  const awaRow = page.locator('.owners-table tr', { hasText: 'Awa Koffi' }).first();
  await awaRow.getByText('10% · since 2026-11-15 · monthly', { exact: false }).waitFor();
  // The self owner now holds nothing: it can still not be archived; Acme holds Sika.
  assert.equal(await page.getByRole('button', { name: 'Archive', exact: true }).count(), 0);

  // An owner without property is archived, listed again with the box ticked, and restored.
  await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Ahou', firstName: 'Zoé' } });
  await page.locator('.sidebar').getByText('Dashboard', { exact: true }).click();
  await page.locator('.sidebar').getByText('Owners', { exact: true }).click();
  const zoeRow = page.locator('.owners-table tr', { hasText: 'Zoé Ahou' });
  await zoeRow.getByRole('button', { name: 'Archive', exact: true }).click();
  await page.getByText('Owner archived.', { exact: true }).waitFor();
  await zoeRow.waitFor({ state: 'detached' });
  await page.getByLabel('Show archived owners').check();
  await zoeRow.getByText('Archived', { exact: true }).waitFor();
  assert.match(await zoeRow.getAttribute('class'), /muted-row/);
  await zoeRow.getByRole('button', { name: 'Restore' }).click();
  await page.getByText('Owner restored.', { exact: true }).waitFor();
  await zoeRow.getByRole('button', { name: 'Archive', exact: true }).waitFor();
  await page.getByLabel('Show archived owners').uncheck();

  await awaRow.getByRole('button', { name: 'Details' }).click();
  const panel = page.locator('.statement-panel');
  await panel.getByText('November 2026', { exact: true }).waitFor();
  await page.locator('.owner-detail').getByText('10 %', { exact: true }).waitFor();
  await page.locator('.owner-detail').getByText('8 %', { exact: true }).waitFor();
  await panel.getByText('Available to pay out after fees : 0 FCFA', { exact: true }).waitFor();
  await panel.getByText('The balance is proven: opening cash + period movements = closing cash.', { exact: true }).waitFor();
  await panel.scrollIntoViewIfNeeded();
  await bothThemes(page, 'owners-detail-en');
  await page.locator('.owner-detail').getByRole('button', { name: 'New mandate or amendment' }).click();
  await page.getByText('An amendment is a new dated mandate: the current mandate ends the day before, and its rate still applies to past periods.', { exact: true }).waitFor();
  await bothThemes(page, 'owners-mandate-form-en');
  await page.locator('.mandate-form').getByRole('button', { name: 'Cancel' }).click();
  await panel.getByRole('button', { name: 'Record a payout or a contribution' }).click();
  await panel.locator('.movement-form').getByLabel(/^Movement/).selectOption('contribution');
  assert.equal(await panel.locator('.movement-form').getByLabel(/^Label/).inputValue(), 'Contribution — Awa Koffi');
  await bothThemes(page, 'owners-movement-form-en');
  await page.locator('.fee-state').getByRole('button', { name: 'Fee report (CSV)…' }).click();
  await page.getByText(/^Fee report saved: /).waitFor();
  assert.equal(proposed.at(-1), 'fee-report-november-2026.csv');
  assert.equal(readFileSync(path.join(saveDir, 'fee-report-november-2026.csv'), 'utf8'), [
    '\uFEFFOwner;Mandate;Period;Property;Currency;Base;Fees before tax;VAT;Fees incl. tax;Period closed',
    'Awa Koffi;MG-2026-001-A1 · 10% · Everything collected, excluding deposits;November 2026;Villa Ade;XOF;100000;8000;1440;9440;No',
    '',
  ].join('\r\n'));

  await openOwners(page, baseUrl, 'Properties');
  await page.locator(`#property-${villa.id}`).getByRole('button', { name: 'Change owner' }).click();
  const dialog = page.getByRole('dialog', { name: 'Change the owner of “Villa Ade”' });
  await dialog.getByText('Current owner: Awa Koffi', { exact: true }).waitFor();
  // From today December's unpaid rent blocks; from its due date nothing does.
  await dialog.getByText(/^These charges before the date are still due/).waitFor();
  await dialog.getByLabel(/^From/).fill('2026-12-01');
  await dialog.getByText(/^These charges before the date are still due/).waitFor({ state: 'detached' });
  await dialog.getByText('No security deposit held to transfer.', { exact: true }).waitFor();
  await bothThemes(page, 'owners-reassign-dialog-en');
  // An empty owner is refused on the field, and nothing is sent.
  await dialog.getByRole('button', { name: 'Change owner' }).click();
  await dialog.getByText(/^Required field\./).waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal((await ok(invoke, 'property_ownerships', { propertyId: villa.id })).length, 1);
});
