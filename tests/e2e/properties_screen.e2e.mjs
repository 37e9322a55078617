// The properties screen in a real page against the bridge: a single property and a multi-unit
// property created through the form by keyboard (the country chosen by typing, the city found
// by typing "sakete"), the asset information filled from the dashboard's reminder, a half-filled
// creation form found again after a change of screen, then edited, archived, restored and
// deleted; on seeded leases and charges, the refusals that history brings and the unit actions;
// in French and English, light and dark.
//   SCREENSHOT_DIR  where the screenshots go (default: a folder under the system temp dir)
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

import { bothThemes, makeInvoke, ok, shotDir, test, until, watchConsole, withBridge } from './harness.mjs';

mkdirSync(shotDir, { recursive: true });



async function tabTo(page, selector, limit = 80) {
  for (let i = 0; i < limit; i += 1) {
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`no focus on ${selector} after ${limit} tabs`);
}

async function chooseCity(page, typed, wanted) {
  await page.keyboard.type(typed, { delay: 25 });
  await page.getByRole('option', { name: new RegExp(`^${wanted}`) }).first().waitFor();
  for (let i = 0; i < 12; i += 1) {
    const active = await page.locator('.suggestions [aria-selected="true"] .suggestion-name').textContent();
    if (active === wanted) break;
    await page.keyboard.press('ArrowDown');
  }
  await page.keyboard.press('Enter');
}

async function openScreen(page, baseUrl, locale) {
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  const saved = await invoke('save_organization', {
    input: { name: 'Résidences Azur', countryCode: 'FR', reportingCurrency: 'EUR', accountingStandard: 'PCG', locale },
  });
  assert.equal(saved.status, 200, saved.text);
  assert.equal((await invoke('set_usage_profile', { input: { usageProfile: 'owner' } })).status, 200);
  await page.reload();
  await page.locator('.app .page-header h1').waitFor();
  await page.getByRole('button', { name: locale === 'en' ? 'Properties' : 'Biens' }).first().click();
  return invoke;
}

// Fills the creation form by keyboard from the name field on.
async function fillIdentity(page, name) {
  await tabTo(page, '[data-field="name"] input');
  await page.keyboard.type(name);
  await tabTo(page, '[data-field="countryCode"] select');
  await page.locator('.property-form select option[value="BJ"]').waitFor({ state: 'attached' });
  // The type-ahead takes no accented letter: the first letter, then the arrows.
  await page.keyboard.type('B', { delay: 30 });
  const country = page.locator('[data-field="countryCode"] select');
  for (let i = 0; i < 30 && (await country.inputValue()) !== 'BJ'; i += 1) await page.keyboard.press('ArrowDown');
  assert.equal(await page.locator('[data-field="countryCode"] select').inputValue(), 'BJ');
  await tabTo(page, '[data-field="city"] input');
  await chooseCity(page, 'sakete', 'Sakété');
}

for (const locale of ['fr', 'en']) {
  const fr = locale === 'fr';
  test(`a landlord creates, edits, archives, restores and deletes properties by keyboard (${locale})`, async ({ page }) => {
    await withBridge(undefined, async (baseUrl) => {
      const problems = watchConsole(page);
      await page.setViewportSize({ width: 1280, height: 900 });
      const invoke = await openScreen(page, baseUrl, locale);
      await page.getByText(fr ? 'Aucun bien pour le moment' : 'No property yet').waitFor();
      await bothThemes(page, `properties-empty-${locale}`);

      // A single property.
      await tabTo(page, 'button.primary');
      await page.keyboard.press('Enter');
      await page.locator('.property-form').waitFor();
      await fillIdentity(page, 'Villa Azur');
      assert.equal(await page.locator('[data-field="currency"] select').inputValue(), 'XOF');
      await tabTo(page, '.unit-row input[inputmode="decimal"]');
      await page.keyboard.type('150000');
      await bothThemes(page, `properties-form-single-${locale}`);
      await tabTo(page, '.property-form button[type="submit"]');
      await page.keyboard.press('Enter');
      await page.getByText(fr ? 'Bien « Villa Azur » enregistré.' : 'Property “Villa Azur” saved.').waitFor();
      await page.getByText(fr ? 'Bien enregistré. Compléter les informations patrimoniales (facultatif)' : 'Property saved. Complete the asset information (optional)').waitFor();
      await bothThemes(page, `properties-patrimony-notice-${locale}`);

      // The dashboard reminds of the missing asset information and leads to the property's section.
      await page.getByRole('button', { name: fr ? 'Tableau de bord' : 'Dashboard' }).first().click();
      const reminder = page.locator('.patrimony-reminder');
      await reminder.getByText(fr ? /^1 bien n’a pas toutes ses informations patrimoniales/ : /^1 property lacks some asset information/).waitFor();
      await reminder.getByRole('button', { name: fr ? 'Compléter' : 'Complete' }).focus();
      await page.keyboard.press('Enter');
      const section = page.locator('section.patrimony-section');
      await section.waitFor();
      assert.equal(await section.locator('.badge').textContent(), fr ? '0/5 renseignés' : '0/5 filled in');
      await section.getByRole('button', { name: fr ? 'Compléter' : 'Complete' }).focus();
      await page.keyboard.press('Enter');
      const today = (await invoke('current_date', {})).json;
      // The date fields' typing order follows the browser's own locale: they are filled directly.
      await page.locator('[data-field="acquisitionDate"] input').fill('2020-03-15');
      for (const [field, amount] of [['acquisitionCostMinor', '30000000'], ['acquisitionFeesMinor', '2500000'], ['worksMinor', ''], ['currentValueMinor', '40000000']]) {
        await tabTo(page, `[data-field="${field}"] input`);
        await page.keyboard.type(amount);
      }
      await page.locator('[data-field="valuationDate"] input').fill(today);
      await bothThemes(page, `properties-patrimony-form-${locale}`);
      await tabTo(page, 'section.patrimony-section button[type="submit"]');
      await page.keyboard.press('Enter');
      await page.getByText(fr ? 'Informations patrimoniales enregistrées.' : 'Asset information saved.').waitFor();
      await section.locator('.badge', { hasText: fr ? '5/5 renseignés' : '5/5 filled in' }).waitFor();
      // 150 000 a month over a cost basis of 32 500 000.
      assert.match(await section.textContent(), fr ? /5,5\s%/ : /5\.5%/);
      await bothThemes(page, `properties-patrimony-section-${locale}`);
      const [filled] = (await invoke('list_properties', { includeArchived: false })).json;
      assert.deepEqual(
        [filled.acquisitionDate, filled.acquisitionCostMinor, filled.acquisitionFeesMinor, filled.worksMinor, filled.currentValueMinor, filled.valuationDate],
        ['2020-03-15', 30000000, 2500000, null, 40000000, today],
      );
      await page.getByRole('button', { name: fr ? 'Tableau de bord' : 'Dashboard' }).first().click();
      await page.locator('.dashboard').waitFor();
      assert.equal(await reminder.count(), 0);
      await page.getByRole('button', { name: fr ? 'Biens' : 'Properties' }).first().click();

      // A multi-unit property with three units, its form left half-filled and found again.
      await page.getByRole('button', { name: fr ? 'Ajouter un bien' : 'Add a property' }).first().focus();
      await page.keyboard.press('Enter');
      await page.locator('.property-form').waitFor();
      await page.getByRole('radio', { name: fr ? /Ensemble à plusieurs unités/ : /Multi-unit property/ }).focus();
      await page.keyboard.press('Enter');
      await fillIdentity(page, 'Cour Agla');
      await page.getByText(fr ? /^Brouillon conservé/ : /^Draft kept/).waitFor();
      await page.getByRole('button', { name: fr ? 'Tableau de bord' : 'Dashboard' }).first().click();
      await page.locator('.dashboard').waitFor();
      await page.getByRole('button', { name: fr ? 'Biens' : 'Properties' }).first().click();
      await page.getByText(fr ? /^Saisie reprise : ce formulaire contient votre brouillon/ : /^Work resumed: this form holds your draft/).waitFor();
      assert.equal(await page.locator('[data-field="name"] input').inputValue(), 'Cour Agla');
      assert.equal(await page.locator('[data-field="city"] input').inputValue(), 'Sakété');
      assert.equal(await page.getByRole('radio', { name: fr ? /Ensemble à plusieurs unités/ : /Multi-unit property/ }).getAttribute('aria-checked'), 'true');
      await bothThemes(page, `properties-draft-${locale}`);
      await page.getByRole('button', { name: fr ? '+ Unité' : '+ Unit' }).focus();
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('.unit-row').count(), 3);
      await page.locator('.unit-row').nth(0).locator('input').first().focus();
      await page.keyboard.type('Ch 1');
      await bothThemes(page, `properties-form-multi-${locale}`);
      await tabTo(page, '.property-form button[type="submit"]');
      await page.keyboard.press('Enter');
      await page.getByText(fr ? 'Bien « Cour Agla » enregistré.' : 'Property “Cour Agla” saved.').waitFor();
      // The draft goes once the screen has reloaded after the creation.
      await page.locator('.property-form').waitFor({ state: 'detached' });
      // The deletion is sent as the form goes, on a request of its own: it is awaited here.
      await until(async () => (await invoke('get_form_draft', { key: 'property:new' })).json === null, 'the draft’s deletion');
      assert.equal((await invoke('get_form_draft', { key: 'property:new' })).json, null);

      const list = (await invoke('list_properties', { includeArchived: false })).json;
      const multi = list.find((p) => p.name === 'Cour Agla');
      const single = list.find((p) => p.name === 'Villa Azur');
      assert.deepEqual(multi.units.map((u) => u.label), ['Ch 1', 'U2', 'U3']);
      assert.deepEqual([multi.city, multi.countryCode, multi.currency, multi.propertyType], ['Sakété', 'BJ', 'XOF', 'rental_house']);
      assert.deepEqual([single.units[0].label, single.units[0].monthlyRentMinor], ['Villa Azur', 150000]);
      const card = page.locator(`#property-${single.id}`);
      assert.match(await card.textContent(), /Sakété/);
      await bothThemes(page, `properties-list-${locale}`);

      // Edit the single property's name.
      await card.getByRole('button', { name: fr ? 'Modifier' : 'Edit' }).first().click();
      const name = card.locator('[data-field="name"] input');
      await name.fill('Villa Azur II');
      await card.getByRole('button', { name: fr ? 'Enregistrer les modifications' : 'Save changes' }).click();
      await page.getByText(fr ? 'Modifications enregistrées.' : 'Changes saved.').waitFor();
      await page.getByRole('heading', { name: /Villa Azur II/ }).waitFor();

      // Archive it, show the archived, restore it.
      await card.getByRole('button', { name: fr ? 'Archiver' : 'Archive' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.waitFor();
      await bothThemes(page, `properties-archive-dialog-${locale}`);
      await dialog.getByRole('button', { name: fr ? 'Archiver' : 'Archive' }).click();
      await page.getByText(fr ? 'Bien archivé.' : 'Property archived.').waitFor();
      await page.getByLabel(fr ? 'Afficher les biens archivés' : 'Show archived properties').check();
      await card.getByRole('button', { name: fr ? 'Restaurer' : 'Restore' }).click();
      await page.getByText(fr ? 'Bien restauré.' : 'Property restored.').waitFor();

      // Delete the multi property through the typed-name confirmation.
      const multiCard = page.locator(`#property-${multi.id}`);
      await multiCard.getByRole('button', { name: fr ? 'Supprimer' : 'Delete', exact: true }).first().click();
      await dialog.waitFor();
      const confirm = dialog.getByRole('button', { name: fr ? 'Supprimer définitivement' : 'Delete permanently' });
      assert.equal(await confirm.isDisabled(), true);
      await dialog.getByRole('textbox').fill('Cour Agla');
      await bothThemes(page, `properties-delete-dialog-${locale}`);
      await confirm.click();
      await page.getByText(fr ? 'Bien supprimé.' : 'Property deleted.').waitFor();
      await multiCard.waitFor({ state: 'detached' });
      assert.deepEqual(problems, []);
    });
  });
}

const line = (role, code, side, amount) => ({ role, accountCode: code, [side]: amount });

// A charge on a unit, without lease: enough to give the unit and its property history.
async function seedCharge(invoke, property, unit, today) {
  const head = { currency: 'XOF', sourceType: '', sourceId: 'pending', propertyId: property.id };
  await ok(invoke, 'insert_charges', {
    items: [{
      charge: { propertyId: property.id, unitId: unit.id, category: 'deposit', description: 'Caution', currency: 'XOF', amountMinor: 50000, dueDate: today },
      entry: { ...head, entryDate: today, description: 'Caution', lines: [line('tenant_receivable', '411', 'debitMinor', 50000), line('security_deposit_liability', '165', 'creditMinor', 50000)] },
    }],
    asOf: today,
  });
}

for (const locale of ['fr', 'en']) {
  const fr = locale === 'fr';
  const x = fr
    ? {
        leaseTitle: 'Un bail est encore actif', leaseBody: 'Le bien « Cour Agla » a un bail actif sur : Ch 1.', noUnitDelete: 'Cette unité ne peut pas être supprimée',
        archiveUnit: 'Archiver l’unité « Ch 2 » ?', archived: 'Unité archivée.', blocked: 'Un ensemble garde au moins deux unités', turn: 'Transformer en bien unique…',
        saved: 'Unité enregistrée.', count: '1 unité archivée', show: 'Afficher', unarchive: 'Remettre en service', unarchived: 'Unité remise en service.',
        deleteUnit: 'Supprimer l’unité « Ch 4 » ?', unitDeleted: 'Unité supprimée.', noDelete: 'Ce bien ne peut pas être supprimé', archiveThis: 'Archiver ce bien',
        propertyArchived: 'Bien archivé.', edit: 'Modifier', delete: 'Supprimer', archive: 'Archiver', unit: 'Unité', save: 'Enregistrer',
        leaseBound: 'Cette unité a un bail actif : clôturez-le d’abord dans « Locataires & baux ».',
        unavailableHint: 'Si elle n’est plus louée, marquez-la « Indisponible » depuis « Modifier ».',
      }
    : {
        leaseTitle: 'A lease is still active', leaseBody: '“Cour Agla” has an active lease on: Ch 1.', noUnitDelete: 'This unit cannot be deleted',
        archiveUnit: 'Archive unit “Ch 2”?', archived: 'Unit archived.', blocked: 'A multi-unit property keeps at least two units', turn: 'Turn into a single property…',
        saved: 'Unit saved.', count: '1 archived unit', show: 'Show', unarchive: 'Put back in service', unarchived: 'Unit back in service.',
        deleteUnit: 'Delete unit “Ch 4”?', unitDeleted: 'Unit deleted.', noDelete: 'This property cannot be deleted', archiveThis: 'Archive this property',
        propertyArchived: 'Property archived.', edit: 'Edit', delete: 'Delete', archive: 'Archive', unit: 'Unit', save: 'Save',
        leaseBound: 'This unit has an active lease: end it first under “Tenants & leases”.',
        unavailableHint: 'If it is no longer let, mark it “Unavailable” from “Edit”.',
      };
  test(`history and leases hold back deletions; units are edited, archived, restored and deleted (${locale})`, async ({ page }) => {
    await withBridge(null, async (baseUrl) => {
      const problems = watchConsole(page);
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      await ok(invoke, 'save_organization', { input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale } });
      await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
      const today = await ok(invoke, 'current_date', {});
      const room = (label) => ({ label, unitType: 'room', monthlyRentMinor: 30000 });
      await ok(invoke, 'create_property', {
        input: { name: 'Cour Agla', category: 'multi', propertyType: 'rental_house', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: ['Ch 1', 'Ch 2', 'Ch 3'].map(room) },
      });
      await ok(invoke, 'create_property', {
        input: { name: 'Villa Ancienne', category: 'single', propertyType: 'villa', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: [{ label: 'Villa', unitType: 'villa' }] },
      });
      const listed = await ok(invoke, 'list_properties', {});
      const cour = listed.find((p) => p.name === 'Cour Agla');
      const villa = listed.find((p) => p.name === 'Villa Ancienne');
      const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
      await ok(invoke, 'create_lease', { input: { unitId: cour.units[0].id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, monthlyRentMinor: 30000 } });
      await seedCharge(invoke, cour, cour.units[1], today);
      await seedCharge(invoke, villa, villa.units[0], today);

      await page.reload();
      await page.getByRole('button', { name: fr ? 'Biens' : 'Properties' }).first().click();
      const card = page.locator(`#property-${cour.id}`);
      await card.waitFor();
      const row = (label) => card.locator('.units-table tbody tr', { has: page.getByText(label, { exact: true }) });
      const dialog = page.getByRole('dialog');

      // The property carries an active lease: neither deleted nor archived.
      await card.getByRole('button', { name: x.delete, exact: true }).first().click();
      await dialog.getByText(x.leaseTitle).waitFor();
      assert.match(await dialog.textContent(), new RegExp(x.leaseBody.replace(/[.?*+()]/g, '\\$&')));
      await page.keyboard.press('Escape');
      // The let unit (it has history) offers archiving only, which its lease refuses.
      assert.equal(await row('Ch 1').getByRole('button', { name: x.delete, exact: true }).count(), 0);
      await row('Ch 1').getByRole('button', { name: x.archive, exact: true }).click();
      await page.getByRole('alert').getByText(x.leaseBound).waitFor();

      // The unit with history is archived, not deleted.
      assert.equal(await row('Ch 2').getByRole('button', { name: x.delete, exact: true }).count(), 0);
      await row('Ch 2').getByRole('button', { name: x.archive, exact: true }).click();
      await dialog.getByText(x.archiveUnit).waitFor();
      await dialog.getByRole('button', { name: x.archive, exact: true }).click();
      await page.getByText(x.archived).waitFor();

      // Two active units left: removing Ch 3 is blocked, and the assistant is offered.
      await row('Ch 3').getByRole('button', { name: x.delete, exact: true }).click();
      await dialog.getByText(x.blocked).waitFor();
      await dialog.getByRole('button', { name: x.turn }).waitFor();
      await bothThemes(page, `properties-unit-blocked-${locale}`);
      await page.keyboard.press('Escape');

      // Ch 3's rent changed through the unit form.
      await row('Ch 3').getByRole('button', { name: x.edit, exact: true }).click();
      const unitForm = card.locator('.unit-form');
      await unitForm.locator('[data-field="monthlyRentMinor"] input').fill('45000');
      await bothThemes(page, `properties-unit-form-${locale}`);
      await unitForm.getByRole('button', { name: x.save, exact: true }).click();
      await page.getByText(x.saved).waitFor();

      // The archived unit back in service, then a new unit added and deleted.
      await card.getByText(x.count).waitFor();
      await card.getByRole('button', { name: x.show, exact: true }).click();
      await card.getByRole('button', { name: x.unarchive }).click();
      await page.getByText(x.unarchived).waitFor();
      await card.getByRole('button', { name: x.unit, exact: true }).click();
      await unitForm.locator('[data-field="label"] input').fill('Ch 4');
      await unitForm.getByRole('button', { name: x.save, exact: true }).click();
      await page.getByText(x.saved).waitFor();
      await row('Ch 4').getByRole('button', { name: x.delete, exact: true }).click();
      await dialog.getByText(x.deleteUnit).waitFor();
      await dialog.getByRole('button', { name: x.delete, exact: true }).click();
      await page.getByText(x.unitDeleted).waitFor();
      await row('Ch 4').waitFor({ state: 'detached' });
      const [after] = (await ok(invoke, 'list_properties', {})).filter((p) => p.id === cour.id);
      assert.deepEqual(after.units.map((u) => [u.label, u.monthlyRentMinor]), [['Ch 1', 30000], ['Ch 2', 30000], ['Ch 3', 45000]]);

      // The property with history but no lease: archiving is offered instead of deleting.
      const villaCard = page.locator(`#property-${villa.id}`);
      await villaCard.locator('.units-table tbody tr').getByRole('button', { name: x.delete, exact: true }).click();
      await dialog.getByText(x.noUnitDelete).waitFor();
      await dialog.getByText(x.unavailableHint).waitFor();
      await bothThemes(page, `properties-unit-no-delete-${locale}`);
      await page.keyboard.press('Escape');
      await villaCard.getByRole('button', { name: x.delete, exact: true }).first().click();
      await dialog.getByText(x.noDelete).waitFor();
      await bothThemes(page, `properties-no-delete-${locale}`);
      await dialog.getByRole('button', { name: x.archiveThis }).click();
      await page.getByText(x.propertyArchived).waitFor();
      await villaCard.waitFor({ state: 'detached' });
      const archived = (await ok(invoke, 'list_properties', { includeArchived: true })).find((p) => p.id === villa.id);
      assert.notEqual(archived.archivedAt, null);
      assert.deepEqual(problems, []);
    });
  });
}
