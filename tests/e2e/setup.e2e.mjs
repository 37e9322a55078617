// The first screens a new user meets, in a real page against the bridge: the usage profile and
// the organization form filled by keyboard alone, then the settings (organization, profile,
// exchange rates, about), in French and English, light and dark.
//   SCREENSHOT_DIR  where the screenshots go (default: a folder under the system temp dir)
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';

import { bothThemes, makeInvoke, shotDir, test, watchConsole, withBridge } from './harness.mjs';

mkdirSync(shotDir, { recursive: true });

async function shot(page, name) {
  const file = path.join(shotDir, name);
  await page.screenshot({ path: file, fullPage: true });
  console.log(`  screenshot ${file}`);
}



// Presses Tab until the element matching `selector` has the focus (keyboard only, no click).
async function tabTo(page, selector, { backwards = false, limit = 60 } = {}) {
  for (let i = 0; i < limit; i += 1) {
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return;
    await page.keyboard.press(backwards ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`no focus on ${selector} after ${limit} tabs`);
}

const focusedLabel = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return el?.labels?.[0]?.textContent ?? el?.textContent ?? '';
});

// Types a name into the focused drop-down, as a user picks an option by its first letters.
async function typeIntoSelect(page, text) {
  await page.keyboard.type(text, { delay: 30 });
  await page.waitForTimeout(1100); // the drop-down's type-ahead ends after a pause
}

// A small valid PNG (8 by 8, RGB), written for the logo slot.
function png() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4); sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(8, 0); ihdr.writeUInt32BE(8, 4); ihdr[8] = 8; ihdr[9] = 2;
  const rows = Buffer.concat(Array.from({ length: 8 }, () => Buffer.concat([Buffer.from([0]), Buffer.from(Array(8).fill([14, 75, 60]).flat())])));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

test('a new landlord sets up the organization by keyboard, in French, and lands on the main frame', async ({ page, invoke }) => {
  const problems = watchConsole(page);
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.getByRole('heading', { name: 'Bienvenue dans Quillmere' }).waitFor();
  const group = page.getByRole('radiogroup', { name: 'Comment utiliserez-vous Quillmere ?' });
  await group.waitFor();
  // The selected card has the focus; the arrows move the choice.
  assert.match(await focusedLabel(page), /^Je loue mes propres biens/);
  await page.keyboard.press('ArrowRight');
  assert.match(await focusedLabel(page), /^Je gère les biens d’une société/);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await group.locator('[aria-checked="true"]').count(), 1);
  assert.match(await group.locator('[aria-checked="true"]').textContent(), /^Je loue mes propres biens/);
  await bothThemes(page, 'setup-profile');

  await tabTo(page, 'button.primary');
  assert.match(await focusedLabel(page), /Continuer/);
  await page.keyboard.press('Enter');
  // The name field takes the focus, labelled for the chosen profile.
  assert.match(await focusedLabel(page), /^Votre nom \(tel qu’il figurera sur les reçus\)/);
  await page.keyboard.type('Résidences du Plateau');
  await page.keyboard.press('Tab');
  await page.keyboard.type('SCI');
  await tabTo(page, '[data-field="countryCode"] select');
  await page.locator('.org-form select option[value="FR"]').waitFor({ state: 'attached' });

  // France by typing: EUR, PCG and Paris follow, and the notice says so.
  await typeIntoSelect(page, 'France');
  // The type-ahead may stop on a country on the way ("F" gives Fiji): each applies its defaults.
  const notice = page.locator('.org-form .callout');
  await page.waitForFunction(() => document.querySelector('.org-form .callout')?.textContent?.endsWith('→ Europe/Paris.'));
  assert.match(await notice.textContent(), /^Pays changé : devise [A-Z]{3} → EUR, référentiel \S+ → PCG, fuseau \S+ → Europe\/Paris\.$/);
  // Back to Benin: its first letter, then the arrows (type-ahead takes no accented letter).
  await typeIntoSelect(page, 'B');
  for (let i = 0; i < 30 && (await page.locator('[data-field="countryCode"] select').inputValue()) !== 'BJ'; i += 1) {
    await page.keyboard.press('ArrowDown');
  }
  // Each country passed on the way applied its own defaults; Benin's come back last.
  await page.waitForFunction(() => document.querySelector('.org-form .callout')?.textContent?.endsWith('→ Africa/Porto-Novo.'));
  assert.match(await notice.textContent(), /^Pays changé : devise [A-Z]{3} → XOF, référentiel \S+ → SYSCOHADA, fuseau \S+ → Africa\/Porto-Novo\.$/);
  assert.equal(await page.locator('[data-field="reportingCurrency"] select').inputValue(), 'XOF');
  // The fiscal month select speaks French.
  assert.equal(await page.locator('.org-form [data-field="fiscalYearStartMonth"] option').nth(7).textContent(), 'août');

  await tabTo(page, '[data-field="addressLine1"] input');
  await page.keyboard.type('Quartier Zongo, rue 12');
  // The second address line is a plain text field: no suggestions, kept as typed.
  await page.keyboard.press('Tab');
  await page.keyboard.type('Immeuble Sakété, 2e étage');
  assert.equal(await page.locator('[data-field="addressLine2"] input').inputValue(), 'Immeuble Sakété, 2e étage');
  assert.equal(await page.locator('.org-form [role="combobox"]').count(), 0);
  await page.keyboard.press('Tab');
  await page.keyboard.type('+229 01 97 00 00 00');
  await page.keyboard.press('Tab');
  await page.keyboard.type('contact@plateau.bj');
  await bothThemes(page, 'setup-organization');

  await tabTo(page, '.org-form button[type="submit"]');
  await page.keyboard.press('Enter');
  await page.locator('.app .page-header h1').waitFor();
  assert.equal(await page.locator('.page-header h1').textContent(), 'Tableau de bord');
  assert.equal(await page.locator('.brand-name small').textContent(), 'Résidences du Plateau');
  await bothThemes(page, 'setup-landed');

  const boot = await invoke('bootstrap');
  const org = boot.json.organization;
  assert.deepEqual(
    [org.name, org.legalForm, org.countryCode, org.reportingCurrency, org.accountingStandard, org.timeZone, org.locale,
      org.addressLine1, org.addressLine2, org.phone, org.email, org.paperSize, org.usageProfile],
    ['Résidences du Plateau', 'SCI', 'BJ', 'XOF', 'SYSCOHADA', 'Africa/Porto-Novo', 'fr',
      'Quartier Zongo, rue 12', 'Immeuble Sakété, 2e étage', '+229 01 97 00 00 00', 'contact@plateau.bj', 'a4', 'owner'],
  );
  assert.ok(org.profileConfirmedAt, 'the profile is confirmed by the set-up');
  // No profile question after the set-up.
  assert.equal(await page.getByRole('dialog').count(), 0);
  assert.deepEqual(problems, []);
});

test('the settings: organization with a standard change, logo slot, profile, exchange rates, about', async ({ page, invoke, dataDir }) => {
  const problems = watchConsole(page);
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.locator('.app .page-header h1').waitFor();
  await page.getByRole('button', { name: 'Paramètres' }).click();
  const tabs = page.getByRole('tab');
  await tabs.first().waitFor();
  assert.deepEqual(await tabs.allTextContents(), ['Organisation', 'Profil d’utilisation', 'Sécurité', 'Sauvegarde', 'Taux de change', 'Journal d’audit', 'À propos']);

  // Organization: a new name and another standard, which asks first.
  const name = page.getByLabel(/^Votre nom/);
  await name.fill('Résidences du Plateau SCI');
  await page.locator('[data-field="accountingStandard"] select').selectOption('IFRS');
  await page.getByRole('button', { name: 'Enregistrer' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('h2').textContent(), 'Changer de référentiel comptable ?');
  assert.match(await dialog.textContent(), /avec les comptes du référentiel IFRS \(plan générique\)/);
  await bothThemes(page, 'settings-standard-confirm');
  await dialog.getByRole('button', { name: 'Changer de référentiel' }).click();
  await page.getByRole('status').filter({ hasText: 'Paramètres enregistrés.' }).waitFor();
  let org = (await invoke('bootstrap')).json.organization;
  assert.deepEqual([org.name, org.accountingStandard], ['Résidences du Plateau SCI', 'IFRS']);
  await page.waitForFunction(() => document.querySelector('.sidebar-footer')?.textContent?.includes('IFRS'));

  // The logo slot: the bridge has no file dialog, so the test answers it with a prepared PNG.
  const logo = path.join(dataDir, 'logo-test.png');
  writeFileSync(logo, png());
  await page.route('**/invoke/dialog_open', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(logo) }));
  const slot = page.locator('.image-slot[data-kind="logo"]');
  assert.equal(await slot.locator('strong').textContent(), 'Logo');
  await slot.getByRole('button', { name: 'Choisir une image…' }).click();
  await slot.locator('img[src^="data:image/png;base64,"]').waitFor();
  const stored = (await invoke('bootstrap', {})).json.organization.logoPath;
  assert.match(stored, /^branding\/logo-\d{8}-\d{6}\.png$/);
  assert.deepEqual(readFileSync(path.join(dataDir, stored)), png());
  await bothThemes(page, 'settings-logo');
  await slot.getByRole('button', { name: 'Retirer' }).click();
  await slot.getByRole('button', { name: 'Choisir une image…' }).waitFor();
  assert.equal(await slot.locator('img').count(), 0);
  assert.equal(existsSync(path.join(dataDir, stored)), false);

  // Profile: the manager profile with a VAT rate.
  await page.getByRole('tab', { name: 'Profil d’utilisation' }).click();
  assert.equal(await page.locator('#profile-settings-label').textContent(), 'Profil actuel : Je loue mes propres biens');
  const confirm = page.getByRole('button', { name: 'Valider ce profil' });
  assert.equal(await confirm.isDisabled(), true);
  await page.getByRole('radio', { name: /Je gère pour le compte de propriétaires/ }).click();
  const vat = page.getByLabel(/^TVA sur vos honoraires/);
  await vat.fill('120');
  await confirm.click();
  await page.locator('[data-field="managementVatBasisPoints"] .field-error').waitFor();
  assert.equal(await page.locator('[data-field="managementVatBasisPoints"] .field-error').textContent(), 'Le taux de TVA doit être compris entre 0 et 100 %.');
  await vat.fill('18');
  await confirm.click();
  await page.getByRole('status').filter({ hasText: 'Profil d’utilisation enregistré.' }).waitFor();
  await page.getByRole('button', { name: 'Ouvrir les propriétaires' }).waitFor();
  await bothThemes(page, 'settings-profile');
  org = (await invoke('bootstrap')).json.organization;
  assert.deepEqual([org.usageProfile, org.managementVatBasisPoints], ['manager', 1800]);

  // Exchange rates: the form's own checks hold without a call.
  await page.getByRole('tab', { name: 'Taux de change' }).click();
  assert.equal(await page.locator('[data-field="baseCurrency"] select').inputValue(), 'EUR');
  assert.equal(await page.locator('[data-field="quoteCurrency"] select').inputValue(), 'XOF');
  const rate = page.getByLabel(/^Taux \(1 base = x cotée\)/);
  await rate.fill('0');
  await page.getByRole('button', { name: 'Enregistrer' }).click();
  assert.equal(await page.locator('[data-field="rate"] .field-error').textContent(), 'Le taux doit être un nombre supérieur à zéro, par exemple 655,957.');
  await page.locator('[data-field="baseCurrency"] select').selectOption('XOF');
  assert.equal(await page.getByRole('button', { name: 'Enregistrer' }).isDisabled(), true);
  await page.getByText('Choisissez deux devises différentes.').waitFor();
  await page.locator('[data-field="baseCurrency"] select').selectOption('EUR');
  const fxBuilt = (await invoke('list_fx_rates')).status !== 404;
  if (fxBuilt) {
    await rate.fill('655,957');
    await page.getByLabel(/^Source/).fill('BCEAO');
    await page.getByRole('button', { name: 'Enregistrer' }).click();
    await page.locator('.fx-list td', { hasText: 'EUR → XOF' }).waitFor();
    assert.equal(await page.locator('.fx-list td.num').first().textContent(), '655,957');
    assert.equal(await rate.inputValue(), '');
  }
  await bothThemes(page, 'settings-fx');

  // About.
  await page.getByRole('tab', { name: 'À propos' }).click();
  const about = await page.getByRole('tabpanel').textContent();
  assert.match(about, /Version \d+\.\d+\.\d+ · IFRS · XOF/);
  assert.match(about, /Référentiel géographique : geonames/);
  assert.match(about, /Creative Commons Attribution 4\.0/);
  assert.match(about, /i18n-iso-countries/);
  await bothThemes(page, 'settings-about');
  assert.deepEqual(problems, []);
});

test('in English: the set-up follows the chosen language, for a letting agency', async ({ page }) => {
  await withBridge(undefined, async (baseUrl) => {
    const problems = watchConsole(page);
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(baseUrl);
    await page.getByRole('radiogroup').waitFor();
    await page.keyboard.press('ArrowLeft'); // owner → manager, wrapping round
    await tabTo(page, 'button.primary');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Azur Gestion');
    await tabTo(page, '[data-field="locale"] select');
    await typeIntoSelect(page, 'English');
    await page.getByRole('heading', { name: 'Welcome to Quillmere' }).waitFor();
    assert.match(await page.locator('[data-field="name"] label').textContent(), /^Agency name/);
    assert.equal(await page.locator('[data-field="fiscalYearStartMonth"] option').nth(7).textContent(), 'August');
    await tabTo(page, '[data-field="addressLine2"] input');
    assert.equal(await page.locator('[data-field="addressLine2"] label').textContent(), 'Address (continued)');
    await page.keyboard.type('Sakété');
    await bothThemes(page, 'setup-english');
    await tabTo(page, '.org-form button[type="submit"]');
    await page.keyboard.press('Enter');
    await page.locator('.app .page-header h1').waitFor();
    assert.equal(await page.locator('.page-header h1').textContent(), 'Dashboard');
    const org = (await makeInvoke(page)('bootstrap')).json.organization;
    assert.deepEqual([org.locale, org.usageProfile, org.addressLine2], ['en', 'manager', 'Sakété']);
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('tab', { name: 'About' }).click();
    assert.match(await page.getByRole('tabpanel').textContent(), /Geographic reference data : geonames/);
    await bothThemes(page, 'settings-about-english');
    assert.deepEqual(problems, []);
  });
});

test('an organization whose profile was never confirmed shows the profile question; "Plus tard" closes it', async ({ page }) => {
  await withBridge(undefined, async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    const saved = await invoke('save_organization', {
      input: { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
    assert.equal(saved.status, 200, saved.text);
    assert.equal(saved.json.profileConfirmedAt, null);
    await page.reload();
    const dialog = page.getByRole('dialog', { name: 'Comment utiliserez-vous Quillmere ?' });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Cette base existait avant le choix du profil/);
    await bothThemes(page, 'profile-question');
    await dialog.getByRole('button', { name: 'Plus tard' }).click();
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.locator('.page-header h1').textContent(), 'Tableau de bord');
    // Asked again at the next opening, and answered there.
    await page.reload();
    await dialog.waitFor();
    await page.keyboard.press('ArrowRight');
    await dialog.getByRole('button', { name: 'Valider ce profil' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    const org = (await invoke('bootstrap')).json.organization;
    assert.equal(org.usageProfile, 'owner_company');
    assert.ok(org.profileConfirmedAt);
  });
});
