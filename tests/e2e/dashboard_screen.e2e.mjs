// The dashboard, accounting and reports screens as a new user meets them: a month of activity made
// through the commands (two properties in two currencies, a tenant, a lease, its rent, a payment,
// expenses, an exchange rate), then the dashboard read, the period moved by keyboard alone, the
// journal exported and the cash point of the day saved (the test answers the save dialog, the
// bridge having none) and both files compared byte for byte with what the screens list.
// Screenshots in French and English, light and dark, go to SCREENSHOT_DIR.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { bothThemes, ok, test, until, watchConsole } from './harness.mjs';

const line = (role, code, debit, credit, leaseId = null) => ({ role, accountCode: code, debitMinor: debit, creditMinor: credit, leaseId });
const organization = (locale) => ({
  name: 'Agence Étoile', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale,
});

let today;
let first;
let lease;
let payment;

function lastDayOf(month) {
  const [y, m] = month.split('-').map(Number);
  return `${month}-${String(new Date(Date.UTC(y, m, 0)).getUTCDate()).padStart(2, '0')}`;
}

test('a month of activity through the commands', async ({ invoke }) => {
  await ok(invoke, 'save_organization', { input: organization('fr') });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  first = `${today.slice(0, 7)}-01`;
  const villa = await ok(invoke, 'create_property', {
    input: {
      name: 'Villa Les Palmiers', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }],
    },
  });
  const studio = await ok(invoke, 'create_property', {
    input: {
      name: 'Studio Lyon', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'EUR', units: [{ label: 'S1', monthlyRentMinor: 50000 }],
    },
  });
  const properties = await ok(invoke, 'list_properties', {});
  const unit = properties.find((p) => p.id === villa.id).units[0];
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
  lease = await ok(invoke, 'create_lease', {
    input: {
      unitId: unit.id, tenantId: tenant.id, startsOn: first, dueDay: 1, monthlyRentMinor: 100000,
      chargeTrackingStartsOn: '2099-01-01',
    },
  });
  const rent = await ok(invoke, 'insert_charges', {
    items: [
      {
        charge: {
          propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, category: 'rent', description: 'Loyer du mois',
          currency: 'XOF', amountMinor: 100000, dueDate: first, periodStart: first, periodEnd: lastDayOf(today.slice(0, 7)),
        },
        entry: {
          entryDate: first, currency: 'XOF', description: 'Loyer du mois', sourceType: 'charge', sourceId: 'pending',
          propertyId: lease.propertyId, lines: [line('tenant_receivable', '411', 100000, 0, lease.id), line('rent_revenue', '7073', 0, 100000)],
        },
      },
    ],
    asOf: today,
  });
  payment = await ok(invoke, 'record_payment', {
    input: {
      payment: {
        propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: lease.tenantId, method: 'cash',
        currency: 'XOF', amountMinor: 60000, receivedOn: today,
      },
      allocations: [{ chargeId: rent.chargeIds[0], amountMinor: 60000 }],
      prepaymentMinor: 0,
      entry: {
        entryDate: today, currency: 'XOF', description: 'Encaissement', sourceType: 'payment', sourceId: 'pending',
        propertyId: lease.propertyId, lines: [line('cash', '571', 60000, 0), line('tenant_receivable', '411', 0, 60000, lease.id)],
      },
    },
  });
  const expense = (property, currency, description, amount, date) => ({
    input: {
      expense: {
        propertyId: property, category: 'maintenance', description, currency, amountMinor: amount, incurredOn: date,
        paidOn: date, paidWith: 'cash',
      },
      entry: {
        entryDate: date, currency, description, sourceType: 'expense', sourceId: 'pending', propertyId: property,
        lines: [line('expense_maintenance', '6155', amount, 0), line('cash', '571', 0, amount)],
      },
    },
  });
  await ok(invoke, 'record_expense', expense(villa.id, 'XOF', 'Plomberie', 7000, today));
  await ok(invoke, 'record_expense', expense(studio.id, 'EUR', 'Serrure', 2500, first));
  await ok(invoke, 'save_fx_rate', { input: { baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 655.957, asOf: first } });
});

async function open(page, label) {
  await page.locator('.sidebar').getByText(label, { exact: true }).click();
}

/** Answers the next save dialog with this path, as the desktop window would. */
async function answerSaveDialog(page, file) {
  const asked = [];
  await page.route('**/invoke/dialog_save', async (route) => {
    asked.push(JSON.parse(route.request().postData() ?? '{}'));
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(file) });
  });
  return asked;
}

const french = (date) => date.split('-').reverse().join('/');

test('the dashboard of the month, then each period mode by keyboard alone', async ({ page, baseUrl, dataDir }) => {
  const problems = watchConsole(page);
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  const board = page.locator('.dashboard');
  await board.getByText('Loyers attendus', { exact: true }).first().waitFor();
  // The consolidation loads its rates after the figures.
  await board.getByText('1 EUR = 655,957 XOF', { exact: false }).waitFor();
  const text = (await board.innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  assert.match(text, /XOF devise de présentation/);
  assert.match(text, /Loyers attendus 100 000 FCFA/);
  assert.match(text, /Loyers réglés 60 000 FCFA/);
  assert.match(text, /Loyers restant dus 40 000 FCFA/);
  assert.match(text, /Taux de recouvrement 60,0 %/);
  assert.match(text, /Encaissé \(tout confondu\) 60 000 FCFA dont loyers 60 000 FCFA/);
  assert.match(text, /Trésorerie 53 000 FCFA/);
  assert.match(text, /EUR/);
  assert.match(text, /Dépenses 25,00 €/);
  // The consolidation: 60,000 collected; 7,000 + 25.00 € at 655.957 of expenses.
  assert.match(text, /Consolidé en XOF/);
  assert.match(text, /1 EUR = 655,957 XOF/);
  assert.match(text, /Taux d’occupation Sur le parc louable/);
  assert.match(text, /Balance âgée des créances/);
  assert.doesNotMatch(text, /Bienvenue/);
  await bothThemes(page, 'dashboard-month-fr');

  // The period by keyboard: focus the mode group, move with Tab and press with Enter or Space.
  const bar = page.locator('.period-bar');
  const label = bar.locator('.period-label');
  const monthLabel = await label.innerText();
  await bar.getByRole('button', { name: 'Période précédente' }).focus();
  await page.keyboard.press('Enter');
  assert.notEqual(await label.innerText(), monthLabel);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter'); // next period: back to this month
  assert.equal(await label.innerText(), monthLabel);
  assert.equal(await bar.getByRole('button', { name: 'Période suivante' }).isDisabled(), true);

  await bar.getByRole('button', { name: 'Trimestre' }).focus();
  await page.keyboard.press('Space');
  assert.match(await label.innerText(), /^T[1-4] \d{4}$/);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.match(await label.innerText(), /^\d{4}$/);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.match(await label.innerText(), /^Du \d{2}\/\d{2}\/\d{4} au \d{2}\/\d{2}\/\d{4}$/);
  await bar.getByRole('button', { name: 'Jour' }).focus();
  await page.keyboard.press('Enter');
  await board.getByText('XOF · point de caisse').waitFor();
  assert.equal(await board.getByText('Loyers attendus', { exact: true }).count(), 0);
  await board.getByText('Balance âgée des créances').waitFor();
  const cash = (await board.innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  assert.match(cash, /Encaissé ce jour 60 000 FCFA 1 encaissement/);
  assert.match(cash, /Solde net du jour 53 000 FCFA/);
  await bothThemes(page, 'dashboard-day-fr');

  // The day's CSV, in French.
  const file = path.join(dataDir, 'cash-fr.csv');
  const asked = await answerSaveDialog(page, file);
  await board.getByRole('button', { name: 'Exporter le point de caisse (CSV)…' }).click();
  await board.getByText(`Point de caisse enregistré : ${file}`).waitFor();
  assert.equal(asked[0].defaultPath, `point-de-caisse-${today}.csv`);
  const bytes = readFileSync(file, 'utf8');
  const expected =
    '\uFEFF' +
    ['Date;Nature;Référence;Locataire ou fournisseur;Bien;Moyen;Montant;Devise;Remarque',
      `${french(today)};Encaissement;${payment.receiptNumber};Awa Koffi;Villa Les Palmiers · A1;Espèces;60000;XOF;`,
      `${french(today)};Dépense réglée;Plomberie;;Villa Les Palmiers;Espèces;-7000;XOF;`,
      ...(today === first ? [`${french(today)};Dépense réglée;Serrure;;Studio Lyon;Espèces;-25,00;EUR;`] : []),
      ...(today === first ? [`${french(today)};Solde net du jour;;;;;-25,00;EUR;Encaissements − contre-passations − dépenses réglées.`] : []),
      `${french(today)};Solde net du jour;;;;;53000;XOF;Encaissements − contre-passations − dépenses réglées.`,
    ].map((row) => row + '\r\n').join('');
  assert.equal(bytes, expected);
  assert.deepEqual(problems, []);
});

test('the journal listed and exported, its trial balance and chart', async ({ page, baseUrl, invoke, dataDir }) => {
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await open(page, 'Comptabilité');
  const screen = page.locator('.accounting');
  await screen.getByText('Journal général — SYSCOHADA').waitFor();
  const rows = await ok(invoke, 'list_journal', { filter: { from: first, to: lastDayOf(today.slice(0, 7)) } });
  assert.equal(await screen.locator('.journal-table tbody tr').count(), rows.length);
  // The expenses were posted under another code than the chart's: the screen says so.
  assert.equal(await screen.getByText('code d’origine : 6155').count(), 2);
  await bothThemes(page, 'accounting-journal-fr');

  const file = path.join(dataDir, 'journal.csv');
  const asked = await answerSaveDialog(page, file);
  await screen.getByRole('button', { name: 'Exporter le journal (CSV, en clair)…' }).click();
  await screen.getByText(`${rows.length} lignes exportées vers ${file}`).waitFor();
  assert.equal(asked[0].defaultPath, `journal-Agence_toile-${first}_${lastDayOf(today.slice(0, 7))}.csv`);
  const expected =
    '\uFEFFentry_id;entry_date;property_id;unit_id;lease_id;currency;role;account_code;debit_minor;credit_minor;' +
    'source_type;source_id;description;memo;posted_account_code\n' +
    rows
      .map((r) =>
        [r.entryId, r.entryDate, r.propertyId ?? '', r.unitId ?? '', r.leaseId ?? '', r.currency, r.role, r.accountCode,
          r.debitMinor, r.creditMinor, r.sourceType, r.sourceId, r.description, r.memo ?? '', r.accountCode].join(';') + '\n')
      // The export writes each role's code in the current chart; the stored one goes last.
      .map((row) => row.replace(';expense_maintenance;6155;', ';expense_maintenance;624;'))
      .join('');
  assert.equal(readFileSync(file, 'utf8'), expected);

  await screen.getByRole('tab', { name: 'Balance' }).click();
  await screen.getByText('Balance des comptes — XOF').waitFor();
  assert.deepEqual(await screen.locator('.trial-check').allInnerTexts(), ['✓', '✓']);
  await screen.getByRole('tab', { name: 'Plan de comptes' }).click();
  await screen.getByText('Plan de comptes — SYSCOHADA').waitFor();
  await bothThemes(page, 'accounting-chart-fr');
});

test('the five report tabs, then the screens in English', async ({ page, baseUrl, invoke, dataDir }) => {
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await open(page, 'Rapports');
  const screen = page.locator('.reports');
  await screen.getByText('Compte de résultat — XOF — SYSCOHADA').waitFor();
  const income = (await screen.innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  assert.match(income, /Total produits 100 000 FCFA/);
  assert.match(income, /Résultat net \+93 000 FCFA/);
  await bothThemes(page, 'reports-income-fr');
  // The previous year (by keyboard) holds none of this year's activity; the next one brings it back.
  await screen.getByRole('button', { name: 'Période précédente' }).focus();
  await page.keyboard.press('Enter');
  await screen.getByText('Aucun élément pour le moment.').waitFor();
  assert.equal(await screen.getByText('Compte de résultat — XOF — SYSCOHADA').count(), 0);
  await screen.getByRole('button', { name: 'Période suivante' }).click();
  await screen.getByText('Compte de résultat — XOF — SYSCOHADA').waitFor();
  assert.match((await screen.innerText()).replace(/[\s\u00a0\u202f]+/g, ' '), /Total produits 100 000 FCFA/);
  for (const [tab, title] of [
    ['Flux de trésorerie', 'Tableau des flux de trésorerie (méthode directe, IAS 7) — XOF'],
    ['Bilan', /^Bilan au .+ — XOF$/],
    ['État locatif', /^État locatif au /],
    ['Indicateurs', 'Indicateurs de performance par bien (annualisés sur la période)'],
  ]) {
    await screen.getByRole('tab', { name: tab }).click();
    await screen.getByText(title).first().waitFor();
  }
  const roll = (await screen.innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  assert.match(roll, /Villa Les Palmiers/);
  await screen.getByRole('tab', { name: 'État locatif' }).click();
  const rentRoll = (await screen.innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  assert.match(rentRoll, /Villa Les Palmiers · A1 Occupé Awa Koffi 100 000 FCFA 1/);
  assert.match(rentRoll, /40 000 FCFA 40 000 FCFA/);
  await bothThemes(page, 'reports-rentroll-fr');

  await ok(invoke, 'save_organization', { input: organization('en') });
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.dashboard').getByText('Expected rent', { exact: true }).first().waitFor();
  const board = (await page.locator('.dashboard').innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  assert.match(board, /Collection rate 60\.0%/);
  await bothThemes(page, 'dashboard-month-en');
  const bar = page.locator('.period-bar');
  await bar.getByRole('button', { name: 'Day' }).focus();
  await page.keyboard.press('Enter');
  await page.locator('.dashboard').getByText('XOF · daily cash report').waitFor();
  const file = path.join(dataDir, 'cash-en.csv');
  await answerSaveDialog(page, file);
  await page.getByRole('button', { name: 'Export the cash report (CSV)…' }).click();
  await page.getByText(`Cash report saved: ${file}`).waitFor();
  const bytes = readFileSync(file, 'utf8');
  assert.ok(bytes.startsWith('\uFEFFDate;Type;Reference;Tenant or vendor;Property;Method;Amount;Currency;Note\r\n'));
  assert.ok(bytes.includes(`${today};Receipt;${payment.receiptNumber};Awa Koffi;Villa Les Palmiers · A1;Cash;60000;XOF;\r\n`));
  assert.ok(bytes.endsWith(`${today};Net balance of the day;;;;;53000;XOF;Receipts − reversals − expenses paid.\r\n`));
  await bothThemes(page, 'dashboard-day-en');
  await open(page, 'Reports');
  const reports = page.locator('.reports');
  await reports.getByText('Income statement — XOF — SYSCOHADA').waitFor();
  assert.match((await reports.innerText()).replace(/[\s\u00a0\u202f]+/g, ' '), /Total revenue 100,000 FCFA/);
  await bothThemes(page, 'reports-income-en');
  await reports.getByRole('button', { name: 'Previous period' }).click();
  await reports.getByText('Nothing here yet.').waitFor();
  await reports.getByRole('button', { name: 'Next period' }).focus();
  await page.keyboard.press('Enter');
  await reports.getByText('Income statement — XOF — SYSCOHADA').waitFor();
  await open(page, 'Accounting');
  await page.locator('.accounting').getByText('General journal — SYSCOHADA').waitFor();
  await bothThemes(page, 'accounting-journal-en');
});

test('under the manager profile, the owner filter restricts every screen', async ({ page, baseUrl, invoke }) => {
  await ok(invoke, 'save_organization', { input: organization('fr') });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager' } });
  const diallo = await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Diallo', firstName: 'Binta' } });
  const studio = (await ok(invoke, 'list_properties', {})).find((p) => p.name === 'Studio Lyon');
  // The studio is Binta Diallo's since the origin; the villa stays the agency's own.
  const preview = await ok(invoke, 'reassignment_preview', { propertyId: studio.id, ownerId: diallo.id });
  assert.deepEqual(preview.blocking, []);
  await ok(invoke, 'assign_property_owner', { input: { propertyId: studio.id, ownerId: diallo.id, transfers: [] } });

  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'fr'));
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  const dashboard = page.locator('.dashboard');
  await dashboard.getByText('Loyers attendus', { exact: true }).first().waitFor();
  await page.getByLabel('Propriétaire affiché').selectOption({ label: 'Binta Diallo' });
  // The studio's figures only: no rent anywhere, the lock's expense; the villa's rent is gone.
  const board = async () => (await dashboard.innerText()).replace(/[\s\u00a0\u202f]+/g, ' ');
  await until(async () => !/100 000 FCFA/.test(await board()) && /Dépenses 25,00 €/.test(await board()), 'the owner’s figures');
  assert.doesNotMatch(await board(), /100 000 FCFA|60 000 FCFA|Occupé 1/);

  await open(page, 'Comptabilité');
  const journal = page.locator('.accounting');
  await journal.getByText('Journal général — SYSCOHADA').waitFor();
  const listed = await until(async () => {
    const text = await journal.innerText();
    return /Serrure/.test(text) && text;
  }, 'the owner’s journal');
  assert.match(listed, /Serrure/);
  assert.doesNotMatch(listed, /Plomberie|Loyer du mois|Encaissement/);

  await open(page, 'Rapports');
  const reports = page.locator('.reports');
  await reports.getByText(/^Compte de résultat — EUR/).first().waitFor();
  assert.equal(await reports.getByText(/^Compte de résultat — XOF/).count(), 0);
  await bothThemes(page, 'reports-owner-filter-fr');

  // Back to every owner: the villa's figures return.
  await page.getByLabel('Propriétaire affiché').selectOption({ label: 'Tous les propriétaires' });
  await reports.getByText('Compte de résultat — XOF — SYSCOHADA').waitFor();
});
