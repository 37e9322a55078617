// The set-up, property and report screens as a manager meets them: the organization's second
// address line is a plain text field; a property card lists its actions in their order; the
// restructure assistant strikes through, in its summary, the units that go, clears the error of a
// question once it is answered and gives the focus back when it closes; and the buttons that start
// an export stay busy until their notice is there, a second click doing nothing.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';

import { bothThemes, ok, startBooks, test, until, watchConsole } from './harness.mjs';

let today;

async function open(page, label) {
  await page.locator('.sidebar').getByText(label, { exact: true }).click();
}

/** Answers every save dialog with `file`; answers the list of the dialogs asked. */
async function answerSaveDialog(page, file) {
  const asked = [];
  await page.unroute('**/invoke/dialog_save');
  await page.route('**/invoke/dialog_save', async (route) => {
    asked.push(JSON.parse(route.request().postData() ?? '{}'));
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(file) });
  });
  return asked;
}

/** Holds every call of `command` until `release()`; answers the calls seen. */
async function hold(page, command) {
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  const calls = [];
  await page.route(`**/invoke/${command}`, async (route) => {
    calls.push(route.request().postData());
    await gate;
    await route.continue();
  });
  return { calls, release: () => release() };
}

test('a manager’s books: one multi-unit property, one let house', async ({ invoke }) => {
  today = await startBooks(invoke, 'fr', 'manager');
  const owner = await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Hounkpatin', firstName: 'Rachida' } });
  await ok(invoke, 'create_property', {
    ownerId: owner.id,
    input: {
      name: 'Cour Agla', category: 'multi', propertyType: 'rental_house', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
      units: [{ label: 'Ch 1', unitType: 'room' }, { label: 'Ch 2', unitType: 'room' }, { label: 'Ch 3', unitType: 'room' }],
    },
  });
  const house = await ok(invoke, 'create_property', {
    ownerId: owner.id,
    input: { name: 'Maison Fidjrossè', category: 'single', propertyType: 'house', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: [{ label: 'Maison', monthlyRentMinor: 90000 }] },
  });
  const [unit] = (await ok(invoke, 'list_properties', {})).find((p) => p.id === house.id).units;
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
  await ok(invoke, 'create_lease', { input: { unitId: unit.id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, monthlyRentMinor: 90000 } });
});

test('the organization’s second address line is a plain text field, saved as typed', async ({ page, invoke }) => {
  const problems = watchConsole(page);
  await page.waitForSelector('.sidebar');
  await open(page, 'Paramètres');
  const field = page.getByLabel('Complément d’adresse', { exact: true });
  await field.waitFor();
  assert.equal(await field.getAttribute('role'), null);
  assert.equal(await field.getAttribute('type'), null);
  assert.equal(await page.getByText('Ville ou localité').count(), 0);
  await field.fill('Immeuble B, 2e étage');
  assert.equal(await page.locator('.org-form [role="listbox"], .org-form [role="combobox"]').count(), 0);
  await page.locator('.org-form').getByRole('button', { name: 'Enregistrer', exact: true }).click();
  await page.getByRole('status').filter({ hasText: /enregistr/i }).first().waitFor();
  const { organization } = await ok(invoke, 'bootstrap', {});
  assert.equal(organization.addressLine2, 'Immeuble B, 2e étage');
  assert.deepEqual(problems, []);
});

test('a property card lists its actions in their order', async ({ page }) => {
  await page.waitForSelector('.sidebar');
  await open(page, 'Biens');
  const card = page.locator('.entity-card', { hasText: 'Cour Agla' });
  await card.waitFor();
  const labels = (await card.locator('.entity-head .actions > button').allInnerTexts()).map((s) => s.trim());
  assert.deepEqual(labels, ['Modifier', 'Changer de propriétaire', 'Unité', 'Archiver', 'Supprimer']);
});

test('the summary strikes through the units that go, not the steps done; the focus comes back', async ({ page }) => {
  await page.waitForSelector('.sidebar');
  await open(page, 'Biens');
  const card = page.locator('.entity-card', { hasText: 'Cour Agla' });
  await card.getByRole('button', { name: 'Modifier', exact: true }).first().click();
  await card.getByRole('button', { name: 'Restructurer…', exact: true }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByText('Étape 1 sur 4').waitFor();
  await dialog.getByRole('button', { name: 'Suivant', exact: true }).click();
  // The others: "Ch 2" deleted, "Ch 3" archived.
  await dialog.locator('.restructure-other', { hasText: 'Ch 3' }).getByLabel('Archiver (historique conservé)').check();
  await dialog.getByRole('button', { name: 'Suivant', exact: true }).click();
  await dialog.getByRole('button', { name: 'Suivant', exact: true }).click();
  await dialog.getByText('Vérifiez l’état avant et après.', { exact: false }).waitFor();
  const struck = await dialog.locator('.restructure-recap s').allInnerTexts();
  assert.deepEqual(struck, ['Ch 2 · Chambre', 'Ch 3 · Chambre']);
  const after = (await dialog.locator('.restructure-recap tbody tr').nth(1).locator('td').nth(1).innerText()).replace(/\s+/g, ' ');
  assert.match(after, /Cour Agla · .*Ch 2 · Chambre \(supprimée\) Ch 3 · Chambre \(archivée\)/);
  // The steps done are marked, not struck through; the current one is the dialog's current step.
  const steps = await dialog.locator('.wizard-step').evaluateAll((items) =>
    items.map((li) => ({ text: li.textContent, line: getComputedStyle(li).textDecorationLine, current: li.getAttribute('aria-current') })),
  );
  assert.deepEqual(steps.map((s) => s.line), ['none', 'none', 'none', 'none']);
  assert.deepEqual(steps.map((s) => s.current), [null, null, null, 'step']);
  await bothThemes(page, 'restructure-summary-struck-fr');
  // Closing: the opener (the edit form's button) is gone with the form, so the card's first action has the focus.
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.activeElement?.closest('.entity-card')?.textContent?.includes('Cour Agla'));
  assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Modifier');
});

test('the “lease decision required” error goes once a decision is picked', async ({ page }) => {
  await page.waitForSelector('.sidebar');
  await open(page, 'Biens');
  const card = page.locator('.entity-card', { hasText: 'Maison Fidjrossè' });
  await card.getByRole('button', { name: 'Modifier', exact: true }).first().click();
  await card.getByRole('button', { name: 'Restructurer…', exact: true }).click();
  const dialog = page.getByRole('dialog');
  // The type step shows each multi type's hint after its label.
  await dialog.getByText('Étape 1 sur 5').waitFor();
  await dialog.getByRole('button', { name: 'Suivant', exact: true }).click();
  await dialog.getByRole('button', { name: 'Suivant', exact: true }).click();
  await dialog.getByText('Que couvre ce bail ?').waitFor();
  await dialog.getByRole('button', { name: 'Suivant', exact: true }).click();
  const error = dialog.getByText('Indiquez ce que couvre le bail en cours : tout le bien, ou seulement cette partie.');
  await error.waitFor();
  await dialog.getByLabel('Seulement cette partie du bien').check();
  await error.waitFor({ state: 'detached' });
  await dialog.getByRole('button', { name: 'Annuler', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
});

/** Starts an export with two clicks in a row, checks its busy state, releases it, and checks one call. */
async function exportOnce(page, { button, others = [], command, busyText, notice, file }) {
  const asked = await answerSaveDialog(page, file);
  const held = await hold(page, command);
  await button.evaluate((b) => {
    b.click();
    b.click();
  });
  // The file is chosen and the export has reached the call it waits on (an earlier stage, such as
  // reading the rows, may show its own text first): the button says so, and it and its group are
  // disabled.
  await until(() => held.calls.length > 0, `the call ${command}`);
  await until(async () => busyText.test((await button.innerText()).trim()), `the busy text ${busyText}`);
  assert.equal(await button.getAttribute('aria-busy'), 'true');
  assert.equal(await button.isDisabled(), true);
  assert.match((await button.innerText()).trim(), busyText);
  for (const other of others) assert.equal(await other.isDisabled(), true);
  // A click on the busy button does nothing either.
  await button.evaluate((b) => b.click());
  held.release();
  await page.getByRole('status').filter({ hasText: notice }).first().waitFor();
  assert.equal(asked.length, 1);
  assert.equal(held.calls.length, 1);
  assert.equal(await button.getAttribute('aria-busy'), null);
  assert.equal(await button.isDisabled(), false);
  await page.unroute(`**/invoke/${command}`);
}

test('the cash point, journal and audit exports are busy until their notice, a second click doing nothing', async ({ page, dataDir }) => {
  const problems = watchConsole(page);
  await page.waitForSelector('.sidebar');
  // The cash point of the day, PDF then CSV.
  await page.locator('.period-bar').getByRole('button', { name: 'Jour' }).click();
  const pdf = page.locator('[data-work="pdf"]');
  const csv = page.locator('[data-work="csv"]');
  await page.getByRole('button', { name: 'Point de caisse (PDF)…' }).waitFor();
  const pdfFile = path.join(dataDir, 'point.pdf');
  await exportOnce(page, { button: pdf, others: [csv], command: 'export_cash_point_pdf', busyText: /^Création du PDF…$/, notice: `Point de caisse enregistré : ${pdfFile}`, file: pdfFile });
  assert.ok(existsSync(pdfFile));
  const csvFile = path.join(dataDir, 'point.csv');
  await exportOnce(page, { button: csv, others: [pdf], command: 'write_text_file', busyText: /^Écriture du CSV…$/, notice: `Point de caisse enregistré : ${csvFile}`, file: csvFile });
  assert.ok(existsSync(csvFile));

  // The journal.
  await open(page, 'Comptabilité');
  await page.getByRole('button', { name: 'Exporter le journal (CSV, en clair)…' }).waitFor();
  const journalFile = path.join(dataDir, 'journal.csv');
  await exportOnce(page, { button: page.locator('[data-work="journal"]'), command: 'export_journal_csv', busyText: /^Export du journal…$/, notice: 'lignes exportées vers', file: journalFile });

  // The audit log: its button tells how many events it writes.
  await open(page, 'Paramètres');
  await page.getByRole('tab', { name: 'Journal d’audit' }).click();
  const audit = page.locator('[data-work="audit"]');
  await page.locator('[data-work="audit"]:enabled').waitFor();
  const auditFile = path.join(dataDir, 'audit.csv');
  await exportOnce(page, { button: audit, command: 'write_text_file', busyText: /^Écriture de \d+ événements…$/, notice: 'événements exportés vers', file: auditFile });
  assert.deepEqual(problems, []);
});
