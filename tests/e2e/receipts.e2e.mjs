// The last step of a landlord's first road, as a new user takes it: a payment recorded in the
// payments screen, its receipt saved from its row, the rent receipt of the paid rent saved from
// the charges screen and saved again (a reprint under the same number), in French and in English.
// Each button is reached with the Tab key and pressed with Enter; the save dialog is answered by
// the page's route; every saved PDF is rendered to a PNG with pdftoppm for a look.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { colorScheme, ok, shotDir, test, until, watchConsole } from './harness.mjs';

// Tab until the element has the focus, then Enter.
async function pressWithKeyboard(page, locator) {
  await locator.waitFor();
  await page.locator('body').focus().catch(() => {});
  for (let i = 0; i < 300; i++) {
    if (await locator.evaluate((el) => el === document.activeElement)) {
      await page.keyboard.press('Enter');
      return;
    }
    await page.keyboard.press('Tab');
  }
  throw new Error('the button is never reached with the Tab key');
}

// Answers the save dialog with a path in the data folder; remembers the proposed names.
async function answerSaveDialog(page, dataDir) {
  const proposed = [];
  const dir = path.join(dataDir, 'saved');
  mkdirSync(dir, { recursive: true });
  await page.route('**/invoke/dialog_save', async (route) => {
    const args = JSON.parse(route.request().postData() || '{}');
    proposed.push(args);
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(path.join(dir, args.defaultPath)) });
  });
  return { proposed, dir };
}

// The first page of a PDF as a PNG beside the screenshots.
function render(pdf, name) {
  const bytes = readFileSync(pdf);
  assert.equal(bytes.subarray(0, 5).toString('latin1'), '%PDF-');
  mkdirSync(shotDir, { recursive: true });
  const out = path.join(shotDir, name);
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile', pdf, out]);
  copyFileSync(pdf, `${out}.pdf`);
  assert.ok(existsSync(`${out}.png`));
  console.log(`  rendered ${out}.png`);
}

// The table holding a row, in the light and in the dark theme.
async function tableShots(page, row, name, table = row.locator('xpath=ancestor::table[1]')) {
  mkdirSync(shotDir, { recursive: true });
  await row.scrollIntoViewIfNeeded();
  for (const scheme of ['light', 'dark']) {
    await colorScheme(page, scheme);
    const file = path.join(shotDir, `${name}-${scheme}.png`);
    await table.screenshot({ path: file });
    console.log(`  screenshot ${file}`);
  }
  await colorScheme(page, 'light');
}

function pdfText(pdf) {
  return execFileSync('pdftotext', ['-raw', pdf, '-'], { encoding: 'utf8' });
}

let lease;
let today;

test('an organization, a property, a tenant and a lease through the commands', async ({ invoke }) => {
  await ok(invoke, 'save_organization', {
    input: {
      name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr',
      addressLine1: '12 rue des Cocotiers', phone: '+22997000000',
    },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Villa Les Palmiers', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }],
    },
  });
  const units = property.units ?? (await ok(invoke, 'list_properties', {}))[0].units;
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa', phoneE164: '+22990000000' } });
  lease = await ok(invoke, 'create_lease', {
    input: { unitId: units[0].id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, dueDay: 1, monthlyRentMinor: 100000 },
  });
});

test('French: the payment receipt from its row, the rent receipt, then its reprint', async ({ page, invoke, baseUrl, dataDir }) => {
  const problems = watchConsole(page);
  const dialog = await answerSaveDialog(page, dataDir);
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Encaissements', { exact: true }).click();
  await page.locator('#payment-lease').selectOption(lease.id);
  await page.locator('#payment-amount').fill('100000');
  await page.locator('#payment-method').selectOption('cash').catch(() => {});
  await page.getByLabel('Affectation proposée').waitFor();
  await page.locator('#payment-amount').press('Enter');
  await page.getByText(/^Reçu .+ — enregistré\.$/).waitFor();
  const [payment] = await ok(invoke, 'list_payments', { filter: {} });
  assert.equal(payment.allocations.length, 1);
  const row = page.locator(`#row-${payment.id}`);
  const receiptButton = row.getByRole('button', { name: /^Reçu PDF/ });
  assert.equal(await receiptButton.getAttribute('title'), 'Enregistrer le reçu en PDF (réimpression possible)');
  await tableShots(page, row, 'receipts-payment-row-fr');

  await pressWithKeyboard(page, receiptButton);
  const savedAt = path.join(dialog.dir, `recu-${payment.receiptNumber}.pdf`);
  await page.getByText(`Document enregistré : ${savedAt}`).waitFor();
  assert.deepEqual(dialog.proposed[0], { defaultPath: `recu-${payment.receiptNumber}.pdf`, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
  render(savedAt, 'receipts-payment-fr');
  const text = pdfText(savedAt);
  assert.match(text, /Reçu de paiement/);
  assert.match(text, /Cent mille francs CFA/);
  assert.match(text, /Awa Koffi/);

  // The charges screen: the paid rent in the "Réglées" view, with its rent receipt.
  await page.locator('.sidebar').getByText('Échéances', { exact: true }).click();
  await page.getByRole('button', { name: 'Réglées' }).click();
  const [rent] = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  assert.equal(rent.status, 'paid');
  const rentRow = page.locator(`#row-${rent.id}`);
  const rentButton = rentRow.getByRole('button', { name: /^Quittance/ });
  assert.equal(await rentButton.getAttribute('title'), 'Établir la quittance de loyer de la période (PDF)');
  await tableShots(page, rentRow, 'receipts-rent-row-fr');
  await pressWithKeyboard(page, rentButton);
  const firstNotice = page.getByText(/^Document enregistré : .*quittance-.*\.pdf$/);
  await firstNotice.waitFor();
  const rentPath = (await firstNotice.innerText()).replace('Document enregistré : ', '');
  render(rentPath, 'receipts-rent-fr');
  const rentText = pdfText(rentPath);
  assert.match(rentText, /Quittance de loyer/);
  assert.match(rentText, /Cent mille francs CFA/);
  const [registered] = await ok(invoke, 'list_documents', { filter: { chargeId: rent.id } });
  assert.match(registered.number, /\d{6}$/);
  // The number the export gives is known beforehand and named in the proposed file.
  assert.equal(dialog.proposed[1].defaultPath, `quittance-${registered.number}.pdf`);
  assert.equal(rentPath, path.join(dialog.dir, `quittance-${registered.number}.pdf`));

  // Again: the same number, named in the proposed file and in the notice.
  await pressWithKeyboard(page, rentButton);
  const reprintPath = path.join(dialog.dir, `quittance-${registered.number}.pdf`);
  await page.getByText(`Réimpression enregistrée (même numéro ${registered.number}) : ${reprintPath}`).waitFor();
  assert.equal(dialog.proposed[2].defaultPath, `quittance-${registered.number}.pdf`);
  render(reprintPath, 'receipts-rent-reprint-fr');
  assert.equal((await ok(invoke, 'list_documents', { filter: { chargeId: rent.id } })).length, 2);

  // The tenant file lists the receipts issued; each one shows its file.
  const revealed = [];
  await page.route('**/invoke/reveal_path', async (route) => {
    revealed.push(JSON.parse(route.request().postData() || '{}').path);
    await route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
  });
  await page.locator('.sidebar').getByText('Locataires & baux', { exact: true }).click();
  await page.getByRole('button', { name: /Koffi Awa/ }).click();
  const documents = page.locator('.tenant-file .document-list li');
  await documents.first().waitFor();
  const lines = await documents.allInnerTexts();
  assert.ok(lines.some((line) => line.includes('Reçu') && line.includes(payment.receiptNumber)), lines.join(' | '));
  assert.ok(lines.some((line) => line.includes('Quittance') && line.includes(registered.number)), lines.join(' | '));
  const show = documents.filter({ hasText: registered.number }).getByRole('button', { name: 'Afficher le fichier' });
  await pressWithKeyboard(page, show);
  await until(() => revealed.length > 0, 'the file shown');
  assert.ok([rentPath, reprintPath].includes(revealed[0]), revealed[0]);
  await tableShots(page, documents.first(), 'receipts-tenant-file-fr', page.locator('.tenant-file .document-list'));
  assert.deepEqual(problems, []);
});

test('English: the receipts again, reprinted under their numbers', async ({ page, invoke, baseUrl, dataDir }) => {
  const problems = watchConsole(page);
  const dialog = await answerSaveDialog(page, dataDir);
  await ok(invoke, 'save_organization', {
    input: {
      name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'en',
      addressLine1: '12 rue des Cocotiers', phone: '+22997000000',
    },
  });
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Receipts', { exact: true }).click();
  const [payment] = await ok(invoke, 'list_payments', { filter: {} });
  const receiptButton = page.locator(`#row-${payment.id}`).getByRole('button', { name: /^Receipt PDF/ });
  assert.equal(await receiptButton.getAttribute('title'), 'Save the receipt as PDF (can be reprinted)');
  await tableShots(page, page.locator(`#row-${payment.id}`), 'receipts-payment-row-en');
  await pressWithKeyboard(page, receiptButton);
  const savedAt = path.join(dialog.dir, `receipt-${payment.receiptNumber}.pdf`);
  await page.getByText(`Reprint saved (same number ${payment.receiptNumber}): ${savedAt}`).waitFor();
  render(savedAt, 'receipts-payment-en');
  assert.match(pdfText(savedAt), /One hundred thousand CFA francs/);

  await page.locator('.sidebar').getByText('Charges', { exact: true }).click();
  await page.getByRole('button', { name: 'Paid', exact: true }).click();
  const [rent] = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } });
  const rentButton = page.locator(`#row-${rent.id}`).getByRole('button', { name: /^Rent receipt/ });
  assert.equal(await rentButton.getAttribute('title'), 'Issue the rent receipt for the period (PDF)');
  await tableShots(page, page.locator(`#row-${rent.id}`), 'receipts-rent-row-en');
  await pressWithKeyboard(page, rentButton);
  const [registered] = await ok(invoke, 'list_documents', { filter: { chargeId: rent.id } });
  const rentPath = path.join(dialog.dir, `rent-receipt-${registered.number}.pdf`);
  await page.getByText(`Reprint saved (same number ${registered.number}): ${rentPath}`).waitFor();
  render(rentPath, 'receipts-rent-en');
  assert.match(pdfText(rentPath), /Rent receipt/);
  assert.deepEqual(problems, []);
});

test('a cancelled save dialog writes and registers nothing', async ({ page, invoke, baseUrl }) => {
  let asked = 0;
  await page.route('**/invoke/dialog_save', (route) => {
    asked += 1;
    return route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
  });
  const before = (await ok(invoke, 'list_documents', { filter: {} })).length;
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
  });
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'fr'));
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Encaissements', { exact: true }).click();
  const [payment] = await ok(invoke, 'list_payments', { filter: {} });
  const button = page.locator(`#row-${payment.id}`).getByRole('button', { name: /^Reçu PDF/ });
  await button.click();
  await until(() => asked > 0, 'the save dialog');
  assert.equal(asked, 1);
  await page.waitForFunction((id) => !document.querySelector(`#row-${id} button[disabled]`), payment.id);
  assert.equal(await page.locator('.banner').count(), 0);
  assert.equal((await ok(invoke, 'list_documents', { filter: {} })).length, before);
});

test('a reversed payment’s receipt is printed again with the reversal across it', async ({ page, invoke, baseUrl, dataDir }) => {
  const dialog = await answerSaveDialog(page, dataDir);
  await page.goto(baseUrl);
  await page.waitForSelector('.sidebar');
  await page.locator('.sidebar').getByText('Encaissements', { exact: true }).click();
  const [payment] = await ok(invoke, 'list_payments', { filter: {} });
  const row = page.locator(`#row-${payment.id}`);
  await row.getByRole('button', { name: 'Contre-passer' }).click();
  await page.locator('#reversal-reason').fill('Chèque rejeté par la banque');
  await page.locator('#reversal-reason').press('Enter');
  await row.getByText('Contre-passé', { exact: true }).waitFor();
  await pressWithKeyboard(page, row.getByRole('button', { name: /^Reçu PDF/ }));
  const savedAt = path.join(dialog.dir, `recu-${payment.receiptNumber}.pdf`);
  await page.getByText(`Réimpression enregistrée (même numéro ${payment.receiptNumber}) : ${savedAt}`).waitFor();
  render(savedAt, 'receipts-payment-reversed-fr');
  const text = pdfText(savedAt);
  assert.match(text, /CONTRE-PASSÉ/);
  assert.match(text, /annulé par contre-passation le .* \(motif : Chèque rejeté par la banque\)/);
});
