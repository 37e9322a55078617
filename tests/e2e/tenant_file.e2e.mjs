// The tenant directory and the tenant file on a real bridge, as a new user would use them: a
// half-typed tenant and a half-typed lease come back from their drafts; tenants are deleted or archived through the dialog
// their leases call for; a lease is started from the tenant's file, whose reliability, history,
// deposit and details then show; the details form is filled with the keyboard alone; a lease
// stored without its deposit charge is invoiced from the leases list. In French and in English,
// light and dark.
import assert from 'node:assert/strict';

import { bothThemes, makeInvoke, ok, recordCalls, startBooks, test, watchConsole, withBridge } from './harness.mjs';

const TEXTS = {
  fr: {
    nav: /^Locataires & baux/, other: /^Tableau de bord/, payments: 'Encaissements', tenantsTab: 'Locataires', leasesTab: 'Baux',
    newTenant: 'Nouveau locataire', leaseNotes: 'Remarques internes', restored: /Saisie reprise/, startOver: 'Repartir de zéro', cancel: 'Annuler', remove: 'Supprimer',
    deleteTitle: (n) => `Supprimer ${n} ?`, archiveTitle: (n) => `Archiver ${n} ?`, archive: 'Archiver', close: 'Fermer',
    deleted: 'Locataire supprimé.', archived: 'Locataire archivé (historique conservé).', activeTitle: 'Ce locataire a un bail actif',
    newLease: 'Nouveau bail', created: /^Bail .+ créé\.$/, preview: 'Premier loyer réclamé', how: 'Comment le score est calculé',
    ruleStart: 'Chaque loyer évalué vaut 100 points', agreed: 'prévu', due: 'à verser', history: 'Les 12 derniers mois',
    details: 'Modifier : Informations complémentaires', plain: /La base n’est pas chiffrée/, saved: 'Informations complémentaires enregistrées.',
    passport: 'Passeport', newPayment: 'Nouvel encaissement', notInvoiced: 'dépôt non facturé', invoice: 'Facturer le dépôt',
    invoiced: 'Dépôt de garantie facturé.', assessed: /loyers? évalués? :|Aucun loyer évalué/,
  },
  en: {
    nav: /^Tenants & leases/, other: /^Dashboard/, payments: 'Receipts', tenantsTab: 'Tenants', leasesTab: 'Leases',
    newTenant: 'New tenant', leaseNotes: 'Internal notes', restored: /Work resumed/, startOver: 'Start over', cancel: 'Cancel', remove: 'Delete',
    deleteTitle: (n) => `Delete ${n}?`, archiveTitle: (n) => `Archive ${n}?`, archive: 'Archive', close: 'Close',
    deleted: 'Tenant deleted.', archived: 'Tenant archived (history kept).', activeTitle: 'This tenant has an active lease',
    newLease: 'New lease', created: /^Lease .+ created\.$/, preview: 'First rent claimed', how: 'How the score is calculated',
    ruleStart: 'Each assessed rent is worth 100 points', agreed: 'agreed', due: 'to be paid', history: 'Last 12 months',
    details: 'Edit: Additional details', plain: /The database is not encrypted/, saved: 'Additional details saved.',
    passport: 'Passport', newPayment: 'New receipt', notInvoiced: 'deposit not invoiced', invoice: 'Invoice deposit',
    invoiced: 'Security deposit invoiced.', assessed: /rents? assessed:|No rent assessed/,
  },
};

/** The first day of the month `count` months before the month of `date`. */
function monthsBefore(date, count) {
  const [y, m] = date.split('-').map(Number);
  const index = y * 12 + (m - 1) - count;
  return `${Math.floor(index / 12)}-${String((index % 12) + 1).padStart(2, '0')}-01`;
}

async function flow(page, baseUrl, locale, keyboard) {
  const x = TEXTS[locale];
  const problems = watchConsole(page);
  const calls = recordCalls(page);
  // Waits for the draft saver's next answer after what `act` typed.
  const draftSavedAfter = async (act) => {
    const before = calls.count('save_form_draft');
    await act();
    await calls.answered('save_form_draft', before + 1);
  };
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  const today = await startBooks(invoke, locale, 'owner_company');
  await ok(invoke, 'create_property', {
    input: {
      name: 'Cour Akpakpa', category: 'multi', propertyType: 'apartment_building', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
      units: [
        { label: 'A1', unitType: 'apartment', monthlyRentMinor: 100000, securityDepositMinor: 200000 },
        { label: 'B1', unitType: 'apartment', monthlyRentMinor: 50000 },
        { label: 'C1', unitType: 'apartment' },
      ],
    },
  });
  const [property] = await ok(invoke, 'list_properties', {});
  const unit = (label) => property.units.find((u) => u.label === label).id;
  const awa = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa', email: 'awa@exemple.bj' } });
  await ok(invoke, 'create_tenant', { input: { lastName: 'Dossou', firstName: 'Marc' } });
  const lea = await ok(invoke, 'create_tenant', { input: { lastName: 'Zinsou', firstName: 'Léa' } });
  const paul = await ok(invoke, 'create_tenant', { input: { lastName: 'Agbo', firstName: 'Paul' } });
  // Léa's lease was made by mistake and cancelled; Paul's ended today.
  const wrong = await ok(invoke, 'create_lease', { input: { unitId: unit('B1'), tenantId: lea.id, startsOn: today, monthlyRentMinor: 50000 } });
  await ok(invoke, 'cancel_lease', { input: { leaseId: wrong.id, reason: 'Erreur de saisie' } });
  const past = await ok(invoke, 'create_lease', { input: { unitId: unit('B1'), tenantId: paul.id, startsOn: today, monthlyRentMinor: 50000 } });
  await ok(invoke, 'end_lease', { input: { leaseId: past.id, endedOn: today } });

  await page.reload();
  await page.getByRole('button', { name: x.nav }).first().click();
  const main = page.locator('.tenants-screen');

  // A new tenant half typed, left for another screen, comes back from its draft.
  await page.getByRole('button', { name: x.newTenant }).click();
  await draftSavedAfter(() => page.locator('.tenant-form input').first().fill('Houngbo'));
  await page.getByRole('button', { name: x.other }).first().click();
  await page.getByRole('button', { name: x.nav }).first().click();
  await main.getByText(x.restored).waitFor();
  assert.equal(await page.locator('.tenant-form input').first().inputValue(), 'Houngbo');
  await bothThemes(page, `tenant-draft-${locale}`);
  await main.getByRole('button', { name: x.startOver }).click();
  assert.equal(await page.locator('.tenant-form input').first().inputValue(), '');
  await page.locator('.tenant-form').getByRole('button', { name: x.cancel }).click();
  await bothThemes(page, `tenant-directory-tools-${locale}`);

  // A new lease half typed comes back the same way, on the leases tab.
  await main.getByRole('tab', { name: x.leasesTab }).click();
  await main.getByRole('button', { name: x.newLease }).click();
  await draftSavedAfter(() => page.locator('.lease-form').getByLabel(x.leaseNotes).fill('Bail à signer'));
  await page.getByRole('button', { name: x.other }).first().click();
  await page.getByRole('button', { name: x.nav }).first().click();
  await main.getByText(x.restored).waitFor();
  assert.equal(await main.getByRole('tab', { name: x.leasesTab }).getAttribute('aria-selected'), 'true');
  assert.equal(await page.locator('.lease-form').getByLabel(x.leaseNotes).inputValue(), 'Bail à signer');
  await main.getByRole('button', { name: x.startOver }).click();
  assert.equal(await page.locator('.lease-form').getByLabel(x.leaseNotes).inputValue(), '');
  await main.getByRole('button', { name: x.cancel }).first().click();
  await main.getByRole('tab', { name: x.tenantsTab }).click();

  // Deleted, archived by the core, archived: each through its own dialog.
  const rowOf = (name) => main.locator('.tenants-table tbody tr').filter({ hasText: name });
  for (const [name, title, confirm, notice] of [
    ['Dossou Marc', x.deleteTitle('Marc Dossou'), x.remove, x.deleted],
    ['Zinsou Léa', x.deleteTitle('Léa Zinsou'), x.remove, x.archived],
    ['Agbo Paul', x.archiveTitle('Paul Agbo'), x.archive, x.archived],
  ]) {
    await rowOf(name).getByRole('button', { name: x.remove }).click();
    const dialog = page.getByRole('dialog');
    assert.equal(await dialog.getByRole('heading').textContent(), title);
    if (name !== 'Zinsou Léa') await bothThemes(page, `tenant-${confirm === x.archive ? 'archive' : 'delete'}-dialog-${locale}`);
    await dialog.getByRole('button', { name: confirm }).click();
    await page.getByRole('status').filter({ hasText: notice }).waitFor();
    await rowOf(name).waitFor({ state: 'detached' });
  }
  assert.deepEqual((await ok(invoke, 'list_tenants', {})).map((t) => t.lastName), ['Koffi']);
  const kept = await ok(invoke, 'list_tenants', { includeArchived: true });
  assert.deepEqual(kept.map((t) => t.lastName).sort(), ['Agbo', 'Koffi', 'Zinsou']);

  // A lease started from Awa's file, three months back: its rents are issued at once.
  await main.getByRole('button', { name: /Koffi Awa/ }).click();
  await main.locator('.tenant-file h2').filter({ hasText: 'Awa Koffi' }).waitFor();
  await main.locator('.file-head').getByRole('button', { name: x.newLease }).click();
  const form = main.locator('.lease-form');
  assert.equal(await form.locator('select').nth(1).inputValue(), awa.id);
  await form.locator('select').nth(0).selectOption(unit('A1'));
  const startsOn = monthsBefore(today, 3);
  await form.locator('.date-input input').first().fill(startsOn);
  await form.locator('.rent-preview').filter({ hasText: x.preview }).waitFor();
  await form.getByRole('button', { name: /^(Créer le bail|Create lease)$/ }).click();
  await page.getByRole('status').filter({ hasText: x.created }).waitFor();
  const [lease] = (await ok(invoke, 'list_leases', {})).filter((l) => l.status === 'active');
  const charges = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  assert.equal(charges.filter((c) => c.category === 'deposit').length, 1);
  assert.ok(charges.filter((c) => c.category === 'rent').length >= 3, JSON.stringify(charges));

  // The file: badge and sentence, the rule, the history, the deposit still to be paid.
  await main.getByRole('tab', { name: x.tenantsTab }).click();
  await main.getByRole('button', { name: /Koffi Awa/ }).click();
  const file = main.locator('.tenant-file');
  await file.getByText(x.assessed).first().waitFor();
  await file.getByText(x.how).click();
  await file.getByText(x.ruleStart, { exact: false }).waitFor();
  await file.getByText(x.history).waitFor();
  assert.ok((await file.locator('.history-segment').count()) >= 3);
  const depositCell = await file.locator('.compact-list').first().textContent();
  assert.ok(depositCell.includes(x.agreed) && depositCell.includes(x.due), depositCell);
  // The main area scrolls on its own: a tall window shows the whole file.
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: viewport.width, height: 2600 });
  await bothThemes(page, `tenant-file-full-${locale}`);
  await page.setViewportSize(viewport);

  // The details form: a clear-storage warning, then the values saved.
  await file.getByRole('button', { name: x.details }).click();
  await file.getByText(x.plain).waitFor();
  const details = file.locator('.details-form');
  if (keyboard) {
    await details.locator('input').first().focus();
    await page.keyboard.type('Infirmière');
    for (let i = 0; i < 6; i += 1) await page.keyboard.press('Tab');
    // The guarantor's telephone: spaces and dots are dropped as they are typed.
    await page.keyboard.type('+229 97.01 02 03');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Cotonou, Haie Vive');
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    await page.keyboard.type('B1234567');
    await bothThemes(page, `tenant-details-form-${locale}`);
    await page.keyboard.press('Enter');
  } else {
    await details.getByLabel('Occupation').fill('Nurse');
    await details.locator('select').selectOption('passport');
    await bothThemes(page, `tenant-details-form-${locale}`);
    await details.getByRole('button', { name: 'Save' }).click();
  }
  await page.getByRole('status').filter({ hasText: x.saved }).waitFor();
  await file.getByText(x.passport).waitFor();
  const [stored] = await ok(invoke, 'list_tenants', {});
  assert.equal(stored.idDocumentType, 'passport');
  if (keyboard) {
    assert.deepEqual(
      [stored.profession, stored.guarantorPhone, stored.guarantorAddress, stored.idDocumentNumber],
      ['Infirmière', '+22997010203', 'Cotonou, Haie Vive', 'B1234567'],
    );
  }

  // An active lease blocks the deletion; the dialog only informs.
  await main.getByRole('tab', { name: x.tenantsTab }).click();
  await rowOf('Koffi Awa').getByRole('button', { name: x.remove }).click();
  await page.getByRole('dialog').getByText(x.activeTitle).waitFor();
  await bothThemes(page, `tenant-active-dialog-${locale}`);
  await page.getByRole('dialog').getByRole('button', { name: x.close }).click();
  assert.equal((await ok(invoke, 'list_tenants', {})).length, 1);

  // A lease stored without its deposit charge is offered its invoice in the leases list.
  const rita = await ok(invoke, 'create_tenant', { input: { lastName: 'Sossa', firstName: 'Rita' } });
  const bare = await ok(invoke, 'create_lease', {
    input: { unitId: unit('C1'), tenantId: rita.id, startsOn: today, monthlyRentMinor: 50000, securityDepositMinor: 100000 },
  });
  await page.reload();
  await page.getByRole('button', { name: x.nav }).first().click();
  await main.getByRole('tab', { name: x.leasesTab }).click();
  const bareRow = main.locator('.leases-table tbody tr').filter({ hasText: 'Rita' });
  await bareRow.getByText(x.notInvoiced).waitFor();
  await bothThemes(page, `leases-uninvoiced-${locale}`);
  await bareRow.getByRole('button', { name: x.invoice }).click();
  await page.getByRole('status').filter({ hasText: x.invoiced }).waitFor();
  const bareCharges = await ok(invoke, 'list_charges', { filter: { leaseId: bare.id } });
  assert.deepEqual(bareCharges.filter((c) => c.category === 'deposit').map((c) => [c.amountMinor, c.dueDate]), [[100000, today]]);
  await bareRow.getByText(x.notInvoiced).waitFor({ state: 'detached' });

  // "New receipt" opens the payment form for the active lease.
  await main.getByRole('tab', { name: x.tenantsTab }).click();
  await main.getByRole('button', { name: /Koffi Awa/ }).click();
  await main.locator('.file-head').getByRole('button', { name: x.newPayment }).click();
  await page.locator('#payment-amount').waitFor();
  assert.deepEqual(problems, []);
}

test('the tenant directory and file, in French (keyboard only in the details form)', async ({ page }) => {
  await withBridge(undefined, (baseUrl) => flow(page, baseUrl, 'fr', true));
});

test('the tenant directory and file, in English', async ({ page }) => {
  await withBridge(undefined, (baseUrl) => flow(page, baseUrl, 'en', false));
});
