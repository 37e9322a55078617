// The import screen as a new user meets it, against the real core: the template downloaded, then
// files the test writes (properties with one refused row, tenants, a lease with its deposit, a
// payment of history, an expense) imported through the four steps; the records found on their
// screens, the batches in the history, one undone with a reason; the report exported. In French
// and in English, light and dark; one whole import done with the keyboard alone.
//   SCREENSHOT_DIR  where the screenshots go (default: a folder under the system temp dir)
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { bothThemes, makeInvoke, ok, startBooks, test, withBridge } from './harness.mjs';

const TEXTS = {
  fr: {
    nav: 'Import de données', pick: 'Choisir le fichier…', xlsx: 'Télécharger le modèle Excel', check: /Vérifier les lignes/,
    execute: (n) => `Importer les lignes à créer (${n})`, done: 'Import enregistré', newImport: 'Nouvel import',
    report: 'Télécharger le rapport (CSV)', skip: /Importer les lignes valides et laisser les erreurs de côté/,
    columns: 'Correspondance des colonnes', review: 'Vérification des lignes', choose: 'Que voulez-vous importer ?',
    entity: { properties: 'Biens et unités', tenants: 'Locataires', leases: 'Baux', history: 'Historique et soldes d’ouverture', expenses: 'Dépenses' },
    unreadable: /Montant illisible/, rentSynced: /Loyers du mois en cours émis pour les baux importés : 1\./,
    templateSaved: /^Modèle enregistré : /, reportSaved: /^Rapport enregistré : /, reportHeader: 'Ligne;Statut;Élément;Raisons et remarques',
    undo: 'Annuler ce lot', confirm: 'Annuler le lot', tooShort: 'Trop court : au moins 5 caractères.', undone: (f) => `Lot « ${f} » annulé.`,
    undoneBadge: /^Annulé le /, inUse: 'Déjà utilisé : ne peut plus être annulé.', reason: /Motif/,
    propertiesNav: 'Biens', tenantsNav: /^Locataires & baux/, expensesNav: 'Dépenses',
    headers: {
      properties: ['Nom du bien', 'Type de bien', 'Unité', 'Loyer mensuel', 'Ville'],
      tenants: ['Nom', 'Prénom', 'Téléphone'],
      leases: ['Nom du bien', 'Unité', 'Nom du locataire', 'Prénom du locataire', 'Début du bail', 'Loyer mensuel', 'Dépôt de garantie', 'Dépôt encaissé le'],
      history: ['Type de ligne', 'Nom du bien', 'Unité', 'Date', 'Montant', 'Moyen de paiement'],
      expenses: ['Nom du bien', 'Date de la dépense', 'Catégorie', 'Libellé', 'Montant', 'Moyen de règlement'],
    },
    payment: 'Encaissement', category: 'Entretien', method: 'Espèces', mobile: 'Mobile money',
  },
  en: {
    nav: 'Data import', pick: 'Choose the file…', xlsx: 'Download the Excel template', check: /Check the rows/,
    execute: (n) => `Import the rows to create (${n})`, done: 'Import saved', newImport: 'New import',
    report: 'Download the report (CSV)', skip: /Import the valid rows and leave the errors aside/,
    columns: 'Column mapping', review: 'Row review', choose: 'What do you want to import?',
    entity: { properties: 'Properties and units', tenants: 'Tenants', leases: 'Leases', history: 'History and opening balances', expenses: 'Expenses' },
    unreadable: /Unreadable amount/, rentSynced: /Current month’s rent issued for the imported leases: 1\./,
    templateSaved: /^Template saved: /, reportSaved: /^Report saved: /, reportHeader: 'Row;Status;Item;Reasons and remarks',
    undo: 'Undo this batch', confirm: 'Undo the batch', tooShort: 'Too short: at least 5 characters.', undone: (f) => `Batch “${f}” undone.`,
    undoneBadge: /^Undone on /, inUse: 'Already in use: can no longer be undone.', reason: /Reason/,
    propertiesNav: 'Properties', tenantsNav: /^Tenants & leases/, expensesNav: 'Expenses',
    headers: {
      properties: ['Property name', 'Property type', 'Unit', 'Monthly rent', 'City'],
      tenants: ['Last name', 'First name', 'Phone'],
      leases: ['Property name', 'Unit', 'Tenant last name', 'Tenant first name', 'Lease start', 'Monthly rent', 'Security deposit', 'Deposit received on'],
      history: ['Row type', 'Property name', 'Unit', 'Date', 'Amount', 'Payment method'],
      expenses: ['Property name', 'Expense date', 'Category', 'Description', 'Amount', 'Paid with'],
    },
    payment: 'Payment', category: 'Maintenance', method: 'Cash', mobile: 'Mobile money',
  },
};

const csv = (headers, rows) => '\uFEFF' + [headers, ...rows].map((r) => r.join(';')).join('\r\n') + '\r\n';

/** Answers the native dialogs: the open dialog with `files.open`, the save dialog in `folder`. */
async function answerDialogs(page, folder, files) {
  await page.route('**/invoke/dialog_open', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(files.open) }));
  await page.route('**/invoke/dialog_save', (route) => {
    const { defaultPath } = JSON.parse(route.request().postData() ?? '{}');
    files.saved = path.join(folder, defaultPath);
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(files.saved) });
  });
}

async function step(page, name) {
  await page.getByRole('heading', { name, exact: true }).waitFor();
}

/** One file through the four steps; answers the review rows' statuses. */
async function importFile(page, x, files, folder, entity, name, rows, { skipErrors = false, shots = null, expectCreate } = {}) {
  files.open = path.join(folder, name);
  writeFileSync(files.open, csv(x.headers[entity], rows));
  await page.locator('.import-entities').getByRole('button', { name: new RegExp(`^${x.entity[entity]}`) }).click();
  if (shots) await bothThemes(page, `${shots}-1-file`);
  await page.getByRole('button', { name: x.pick }).click();
  await step(page, x.columns);
  if (shots) await bothThemes(page, `${shots}-2-columns`);
  await page.getByRole('button', { name: x.check }).click();
  await step(page, x.review);
  if (shots) await bothThemes(page, `${shots}-3-review`);
  if (skipErrors) await page.getByLabel(x.skip).check();
  await page.getByRole('button', { name: x.execute(expectCreate) }).click();
  await step(page, x.done);
  if (shots) await bothThemes(page, `${shots}-4-done`);
}

async function flow(page, baseUrl, locale) {
  const x = TEXTS[locale];
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  const folder = mkdtempSync(path.join(tmpdir(), `quillmere-import-${locale}-`));
  const files = { open: null, saved: null };
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  const today = await startBooks(invoke, locale, 'owner');
  const monthStart = `${today.slice(0, 7)}-01`;
  await answerDialogs(page, folder, files);
  await page.reload();
  await page.locator('.sidebar').getByText(x.nav, { exact: true }).click();
  await step(page, x.choose);

  // The template, written by the core where the user chose.
  await page.getByRole('button', { name: x.xlsx }).click();
  await page.getByText(x.templateSaved).waitFor();
  assert.ok(files.saved.endsWith('.xlsx') && existsSync(files.saved) && statSync(files.saved).size > 1000, files.saved);

  // Properties: one building of two units, and a villa whose rent cannot be read.
  await importFile(page, x, files, folder, 'properties', 'biens.csv', [
    ['Résidence Lagune', '', 'A1', '150000', 'Cotonou'],
    ['Résidence Lagune', '', 'A2', '120000', 'Cotonou'],
    ['Villa Erreur', '', '', 'cent mille', 'Cotonou'],
  ], { skipErrors: true, shots: `import-properties-${locale}`, expectCreate: 2 });
  await page.getByRole('button', { name: x.report }).click();
  await page.getByText(x.reportSaved).waitFor();
  const report = readFileSync(files.saved, 'utf8');
  assert.ok(report.startsWith(`\uFEFF${x.reportHeader}\r\n`), report);
  assert.match(report, /^4;.*Villa Erreur;.*cent mille/m);
  const properties = await ok(invoke, 'list_properties', { includeArchived: true });
  assert.deepEqual(properties.map((p) => [p.name, p.units.map((u) => u.label)]), [['Résidence Lagune', ['A1', 'A2']]]);

  // The refused row is explained on the review before anything is saved.
  await page.getByRole('button', { name: x.newImport }).click();
  files.open = path.join(folder, 'villa.csv');
  writeFileSync(files.open, csv(x.headers.properties, [['Villa Erreur', '', '', 'cent mille', 'Cotonou']]));
  await page.getByRole('button', { name: x.pick }).click();
  await page.getByRole('button', { name: x.check }).click();
  await step(page, x.review);
  await page.locator('tr[data-line="2"][data-status="error"]').getByText(x.unreadable).waitFor();
  assert.equal(await page.getByRole('button', { name: x.execute(0) }).isDisabled(), true);

  // Tenants, a lease with its deposit received, then a payment of history.
  await page.getByRole('button', { name: locale === 'fr' ? 'Retour' : 'Back' }).click();
  await page.getByRole('button', { name: locale === 'fr' ? 'Changer de fichier' : 'Change file' }).click();
  await importFile(page, x, files, folder, 'tenants', 'locataires.csv', [['Koffi', 'Awa', '0197000011'], ['Zinsou', 'Marc', '0197000012']], { expectCreate: 2 });
  await page.getByRole('button', { name: x.newImport }).click();
  await importFile(page, x, files, folder, 'leases', 'baux.csv', [
    ['Résidence Lagune', 'A1', 'Koffi', 'Awa', monthStart, '150000', '300000', monthStart],
  ], { shots: `import-leases-${locale}`, expectCreate: 1 });
  await page.getByText(x.rentSynced).waitFor();
  const [lease] = await ok(invoke, 'list_leases', {});
  assert.equal(lease.status, 'active');
  await page.getByRole('button', { name: x.newImport }).click();
  await importFile(page, x, files, folder, 'history', 'historique.csv', [
    [x.payment, 'Résidence Lagune', 'A1', today, '150000', x.mobile],
  ], { expectCreate: 1 });
  const property = properties[0];
  const charges = await ok(invoke, 'list_charges', { filter: { propertyId: property.id, limit: 5000 } });
  assert.deepEqual(charges.map((c) => [c.category, c.amountMinor, c.status]).sort(), [['deposit', 300000, 'paid'], ['rent', 150000, 'paid']]);
  const payments = await ok(invoke, 'list_payments', { filter: { propertyId: property.id, limit: 5000 } });
  assert.deepEqual(payments.map((p) => [p.method, p.amountMinor]).sort(), [['cash', 300000], ['mobile_money', 150000]]);

  // The keyboard alone: an expense, from the choice of the entity to the result.
  await page.getByRole('button', { name: x.newImport }).click();
  files.open = path.join(folder, 'depenses.csv');
  writeFileSync(files.open, csv(x.headers.expenses, [['Résidence Lagune', today, x.category, 'Pompe', '45000', x.method]]));
  // The step change put the focus on the list of steps: from there on, only keys.
  await page.waitForFunction(() => document.activeElement?.classList.contains('import-steps'));
  const tabTo = async (name) => {
    for (let i = 0; i < 80; i++) {
      await page.keyboard.press('Tab');
      const label = await page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
      if (name instanceof RegExp ? name.test(label) : label === name) return;
    }
    throw new Error(`never reached ${name}`);
  };
  await tabTo(new RegExp(`^${x.entity.expenses}`));
  await page.keyboard.press('Enter');
  await tabTo(x.pick);
  await page.keyboard.press('Enter');
  await step(page, x.columns);
  await tabTo(x.check);
  await page.keyboard.press('Enter');
  await step(page, x.review);
  await tabTo(x.execute(1));
  await page.keyboard.press('Enter');
  await step(page, x.done);
  const expenses = await ok(invoke, 'list_expenses', { filter: {} });
  assert.deepEqual(expenses.map((e) => [e.description, e.amountMinor, e.paidWith]), [['Pompe', 45000, 'cash']]);

  // The records on their screens.
  await page.locator('.sidebar').getByText(x.propertiesNav, { exact: true }).click();
  await page.getByText('Résidence Lagune').first().waitFor();
  await page.locator('.sidebar').getByRole('button', { name: x.tenantsNav }).first().click();
  await page.getByText(/Koffi/).first().waitFor();
  await page.locator('.sidebar').getByText(x.expensesNav, { exact: true }).click();
  await page.getByText('Pompe', { exact: true }).first().waitFor();

  // A batch of one spare tenant, undone with a reason; the one in use cannot be.
  await page.locator('.sidebar').getByText(x.nav, { exact: true }).click();
  await importFile(page, x, files, folder, 'tenants', 'erreur.csv', [['Test', 'Annulation', '']], { expectCreate: 1 });
  const history = page.locator('.import-history');
  await history.locator('tr', { hasText: 'locataires.csv' }).getByText(x.inUse).waitFor();
  await history.locator('tr', { hasText: 'erreur.csv' }).getByRole('button', { name: new RegExp(x.undo.replace(/ ce lot| this batch/, '')) }).click();
  const reason = page.getByLabel(x.reason);
  await reason.fill('test');
  await page.getByRole('button', { name: x.confirm, exact: true }).click();
  await page.getByText(x.tooShort).waitFor();
  await reason.fill('Fichier de test');
  await bothThemes(page, `import-undo-${locale}`);
  await reason.press('Enter');
  await page.getByText(x.undone('erreur.csv')).waitFor();
  await history.locator('tr', { hasText: 'erreur.csv' }).getByText(x.undoneBadge).waitFor();
  await bothThemes(page, `import-history-${locale}`);
  const tenants = await ok(invoke, 'list_tenants', {});
  assert.deepEqual(tenants.map((t) => t.lastName).sort(), ['Koffi', 'Zinsou']);
  const batches = await ok(invoke, 'list_import_batches', {});
  assert.deepEqual(batches.map((b) => [b.entity, b.sourceLabel, b.undoneAt !== null]), [
    ['tenants', 'erreur.csv', true],
    ['expenses', 'depenses.csv', false],
    ['history', 'historique.csv', false],
    ['leases', 'baux.csv', false],
    ['tenants', 'locataires.csv', false],
    ['properties', 'biens.csv', false],
  ]);
  assert.deepEqual(problems, []);
}

test('files of each kind imported through the four steps, in French', async ({ page }) => {
  await withBridge(undefined, (baseUrl) => flow(page, baseUrl, 'fr'));
});

test('files of each kind imported through the four steps, in English', async ({ page }) => {
  await withBridge(undefined, (baseUrl) => flow(page, baseUrl, 'en'));
});
