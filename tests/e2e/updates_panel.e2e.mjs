// The updates panel of the settings' "about" tab as a user sees it, in French and in English, by
// keyboard alone: the start-up check switched on, a plain-http address refused, an address saved
// normalized, the default put back and saved, and a check against a closed local port.
import assert from 'node:assert/strict';
import net from 'node:net';

import { bothThemes, makeInvoke, test, watchConsole, withBridge } from './harness.mjs';

const DEFAULT_ENDPOINT = 'https://updates.quillmere.app/updates/latest.json';
const ORG = { name: 'Agence Horizon', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' };

const TEXTS = {
  fr: {
    settings: 'Paramètres',
    title: 'Mises à jour',
    description: 'Quillmere ne se connecte jamais de lui-même. La recherche de mise à jour n’a lieu que si vous la lancez ici, ou si vous activez la vérification au démarrage.',
    check: 'Rechercher les mises à jour',
    installed: /^Version installée : \S+$/,
    lastCheck: /^Version installée : \S+ · dernière vérification \d{2}\/\d{2}\/\d{4} \d{2}:\d{2}:\d{2}$/,
    autoCheck: 'Vérifier automatiquement au démarrage',
    advanced: 'Adresse du manifeste (avancé)',
    hide: 'Masquer l’adresse du manifeste',
    field: 'Adresse HTTPS du manifeste latest.json',
    save: 'Enregistrer',
    default: 'Par défaut',
    saved: 'Adresse du manifeste enregistrée.',
    notHttps: 'L’adresse du manifeste doit commencer par https://.',
    invalid: 'Adresse du manifeste invalide.',
    failed: 'La vérification a échoué (pas de connexion, site injoignable ou manifeste invalide). Vos données ne sont pas concernées.',
    available: 'Version 2.2.0 disponible',
    install: 'Installer…',
    installTitle: 'Installer Quillmere 2.2.0 ?',
    installFailed: 'L’installation a échoué : la version actuelle reste en place. Vérifiez la connexion, puis réessayez ou téléchargez la nouvelle version depuis le site.',
  },
  en: {
    settings: 'Settings',
    title: 'Updates',
    description: 'Quillmere never connects on its own. Updates are only checked when you start the check here, or if you enable the check at startup.',
    check: 'Check for updates',
    installed: /^Installed version : \S+$/,
    lastCheck: /^Installed version : \S+ · last check \d{2}\/\d{2}\/\d{4}, \d{2}:\d{2}:\d{2}$/,
    autoCheck: 'Check automatically at startup',
    advanced: 'Manifest address (advanced)',
    hide: 'Hide manifest address',
    field: 'HTTPS address of the latest.json manifest',
    save: 'Save',
    default: 'Default',
    saved: 'Manifest address saved.',
    notHttps: 'The manifest address must start with https://.',
    invalid: 'Invalid manifest address.',
    failed: 'The check failed (no connection, site unreachable or invalid manifest). Your data is not affected.',
    available: 'Version 2.2.0 available',
    install: 'Install…',
    installTitle: 'Install Quillmere 2.2.0?',
    installFailed: 'Installation failed: the current version stays in place. Check the connection, then retry or download the new version from the website.',
  },
};

// An offered update as the core answers it. The bridge cannot be pointed at a manifest server its
// TLS check trusts, so the page's request is answered here.
const OFFER = {
  version: '2.2.0', currentVersion: '2.1.0', notes: 'Reçus plus clairs.\nExport corrigé.', pubDate: '2026-04-02T10:00:00+01:00',
  downloadUrl: 'https://updates.quillmere.app/2.2.0/quillmere-linux-x86_64.tar.gz', target: 'linux-x86_64',
};

// A loopback port on which nothing listens any more.
function closedPort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function stored(page) {
  const r = await makeInvoke(page)('update_settings', {});
  assert.equal(r.status, 200, r.text);
  return r.json;
}

for (const language of ['fr', 'en']) {
  test(`the updates panel in ${language === 'fr' ? 'French' : 'English'}, by keyboard`, async ({ page }) => {
    const w = TEXTS[language];
    await withBridge(null, async (baseUrl) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      const saved = await invoke('save_organization', { input: { ...ORG, locale: language } });
      assert.equal(saved.status, 200, saved.text);
      await invoke('set_usage_profile', { input: { usageProfile: 'owner' } });
      const problems = watchConsole(page);
      await page.goto(baseUrl);

      // The "about" tab is the last one: End on the tab bar reaches it.
      await page.getByRole('button', { name: w.settings }).click();
      await page.getByRole('tab', { selected: true }).focus();
      await page.keyboard.press('End');
      const panel = page.locator('.updates-panel');
      await panel.waitFor();
      assert.equal(await panel.locator('h2').textContent(), w.title);
      assert.equal(await panel.locator('.card-description').textContent(), w.description);
      assert.match(await panel.locator('.updates-version').textContent(), w.installed);
      assert.match(await panel.locator('.updates-note').textContent(), /User-Agent\b.{0,12}Quillmere/u);

      // The start-up check, switched on with the space bar.
      const box = page.getByRole('checkbox', { name: w.autoCheck });
      await box.focus();
      await page.keyboard.press('Space');
      await page.waitForFunction(() => document.querySelector('.updates-panel input[type="checkbox"]')?.checked === true);
      await page.waitForFunction(async () => {
        const r = await fetch('/invoke/update_settings', { method: 'POST', body: '{}' });
        return (await r.json()).autoCheck === true;
      });

      // The advanced part: Tab from the checkbox reaches its toggle, then the field.
      await page.keyboard.press('Tab');
      const toggle = page.getByRole('button', { name: w.advanced });
      assert.equal(await toggle.evaluate((e) => e === document.activeElement), true);
      await page.keyboard.press('Enter');
      await page.getByRole('button', { name: w.hide }).waitFor();
      await page.keyboard.press('Tab');
      const field = page.getByLabel(w.field);
      assert.equal(await field.evaluate((e) => e === document.activeElement), true);
      assert.equal(await field.inputValue(), DEFAULT_ENDPOINT);

      // Refusals keep the text in the field; nothing is stored.
      const error = page.locator('.notices .banner.error .banner-body');
      for (const [typed, message] of [['http://mirror.example.org/latest.json', w.notHttps], ['mirror', w.invalid]]) {
        await field.fill(typed);
        await page.keyboard.press('Enter');
        await error.filter({ hasText: message }).waitFor();
        assert.equal(await field.inputValue(), typed);
      }
      assert.equal((await stored(page)).endpoint, DEFAULT_ENDPOINT);

      // An address comes back normalized; "Default" only fills the field; "Save" stores it.
      const success = page.locator('.notices .banner.success');
      await field.fill('  HTTPS://Mirror.Example.ORG/Updates/latest.json ');
      await page.keyboard.press('Enter');
      await success.filter({ hasText: w.saved }).waitFor();
      assert.equal(await field.inputValue(), 'https://mirror.example.org/Updates/latest.json');
      assert.equal(await error.count(), 0);
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      assert.equal(await page.getByRole('button', { name: w.default }).evaluate((e) => e === document.activeElement), true);
      await page.keyboard.press('Enter');
      assert.equal(await field.inputValue(), DEFAULT_ENDPOINT);
      assert.equal((await stored(page)).endpoint, 'https://mirror.example.org/Updates/latest.json');
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Enter');
      await page.waitForFunction(async (expected) => {
        const r = await fetch('/invoke/update_settings', { method: 'POST', body: '{}' });
        return (await r.json()).endpoint === expected;
      }, DEFAULT_ENDPOINT);
      assert.equal(await field.inputValue(), DEFAULT_ENDPOINT);
      const settings = await stored(page);
      assert.equal(settings.autoCheck, true);
      assert.equal(settings.lastCheckedAt, null);

      // A check against a closed local port: the mapped failure, and the time of the check.
      await field.fill(`https://127.0.0.1:${await closedPort()}/latest.json`);
      await page.keyboard.press('Enter');
      await success.filter({ hasText: w.saved }).waitFor();
      const check = page.getByRole('button', { name: w.check });
      await check.focus();
      await page.keyboard.press('Enter');
      await error.filter({ hasText: w.failed }).waitFor();
      await page.waitForFunction(() => document.querySelector('.updates-panel .updates-check .btn')?.disabled === false);
      assert.match(await panel.locator('.updates-version').textContent(), w.lastCheck);
      assert.match((await stored(page)).lastResult, /^error:./);
      assert.equal(await panel.locator('.updates-current').count(), 0);
      // Without transitions and animations the screenshots show the colours and the dialog as they settle.
      await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' });
      await bothThemes(page, `settings-updates-${language}`);

      // An offered update: the banner, the confirmation by keyboard, and a failed installation.
      await page.route('**/invoke/check_for_updates', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(OFFER) }));
      await page.route('**/invoke/install_update', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'INVARIANT:UPDATE_INSTALL_FAILED|signature mismatch' }));
      await check.focus();
      await page.keyboard.press('Enter');
      const offer = panel.locator('.updates-offer');
      await offer.waitFor();
      assert.equal(await error.count(), 0);
      assert.equal(await offer.locator('strong').textContent(), w.available);
      assert.match(await offer.locator('.banner-body').textContent(), new RegExp(`^${w.available} · 2026-04-02`));
      assert.equal(await offer.locator('.updates-notes').innerText(), 'Reçus plus clairs.\nExport corrigé.');
      assert.equal(await offer.locator('.banner-detail').textContent(), OFFER.downloadUrl);
      await page.keyboard.press('Tab');
      assert.equal(await page.getByRole('button', { name: w.install }).evaluate((e) => e === document.activeElement), true);
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog');
      assert.equal(await dialog.locator('h2').textContent(), w.installTitle);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await page.keyboard.press('Enter');
      await dialog.waitFor();
      await bothThemes(page, `settings-updates-install-${language}`);
      await page.keyboard.press('Enter');
      await error.filter({ hasText: w.installFailed }).waitFor();
      assert.equal(await dialog.count(), 0);
      assert.deepEqual(problems, []);
    });
  });
}
