// The application frame in a real page: start screens, the stored language, the theme.
//   SCREENSHOT_DIR  where the screenshots go (default: a folder under the system temp dir)
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { test, withBridge } from './harness.mjs';

const shotDir = process.env.SCREENSHOT_DIR || path.join(tmpdir(), 'quillmere-e2e-screenshots');
mkdirSync(shotDir, { recursive: true });

async function shot(page, name) {
  const file = path.join(shotDir, name);
  await page.screenshot({ path: file, fullPage: true });
  console.log(`  screenshot ${file}`);
}

// Script errors, refused or failed requests, and error answers of the page's own files. The
// browser's own favicon probe and requests cut short by a new navigation are not the page's.
function watchConsole(page) {
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) problems.push(m.text());
  });
  page.on('requestfailed', (r) => {
    if (r.failure()?.errorText !== 'net::ERR_ABORTED') problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`);
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && new URL(r.url()).pathname !== '/favicon.ico') problems.push(`${r.status()} ${r.url()}`);
  });
  return problems;
}

const SETUP_HEADING = 'Bienvenue dans Quillmere';

test('an empty database shows the organization set-up, in French, in light and dark', async ({ page, baseUrl }) => {
  const problems = watchConsole(page);
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await page.goto(baseUrl);
  await page.getByRole('heading', { name: SETUP_HEADING }).waitFor();
  assert.equal(await page.locator('.center-screen .card.setup').count(), 1);
  assert.equal(await page.locator('.app').count(), 0);
  assert.equal(await page.locator('html').getAttribute('lang'), 'fr');
  assert.equal(await page.title(), 'Quillmere');

  await page.setViewportSize({ width: 1280, height: 800 });
  await page.emulateMedia({ colorScheme: 'light' });
  const light = await page.evaluate(() => [getComputedStyle(document.body).backgroundColor,
    getComputedStyle(document.documentElement).getPropertyValue('--primary').trim()]);
  assert.deepEqual(light, ['rgb(244, 242, 236)', '#0f3b2e']);
  await shot(page, 'frame-setup-light.png');

  await page.emulateMedia({ colorScheme: 'dark' });
  const dark = await page.evaluate(() => [getComputedStyle(document.body).backgroundColor,
    getComputedStyle(document.documentElement).getPropertyValue('--primary').trim(),
    getComputedStyle(document.documentElement).getPropertyValue('--radius').trim()]);
  assert.deepEqual(dark, ['rgb(12, 22, 19)', '#6fc4a0', '10px']);
  await shot(page, 'frame-setup-dark.png');

  // data-theme="light" forces the light values under a dark system setting.
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(244, 242, 236)');
  assert.deepEqual(problems, []);
});

test('the served files: icon, fonts and licence, all from the page origin', async ({ page, baseUrl }) => {
  const answers = await page.evaluate(async () => {
    const out = {};
    for (const p of ['/app-icon.png', '/fonts/fraunces-600-latin.woff2', '/fonts/fraunces-600-latin-ext.woff2',
      '/fonts/OFL-Fraunces.txt', '/assets/index.js', '/assets/index.css']) {
      const r = await fetch(p);
      const bytes = new Uint8Array(await r.arrayBuffer());
      out[p] = [r.status, Array.from(bytes.slice(0, 4))];
    }
    return out;
  });
  assert.deepEqual(answers['/app-icon.png'], [200, [0x89, 0x50, 0x4e, 0x47]]);
  assert.deepEqual(answers['/fonts/fraunces-600-latin.woff2'], [200, [0x77, 0x4f, 0x46, 0x32]]);
  assert.deepEqual(answers['/fonts/fraunces-600-latin-ext.woff2'], [200, [0x77, 0x4f, 0x46, 0x32]]);
  assert.equal(answers['/fonts/OFL-Fraunces.txt'][0], 200);
  const html = await (await page.request.get(baseUrl)).text();
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, 'no inline script');
  assert.doesNotMatch(html, /<style|style=/, 'no inline style');
});

test('the main frame shows the organization language and stores it for the unlock screen', async ({ page, baseUrl, invoke }) => {
  const problems = watchConsole(page);
  const saved = await invoke('save_organization', {
    input: { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'en', timeZone: 'Africa/Porto-Novo' },
  });
  assert.equal(saved.status, 200, saved.text);
  await page.goto(baseUrl);
  await page.locator('.app .page-header h1').waitFor();
  assert.equal(await page.locator('.page-header h1').textContent(), 'Dashboard');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillmere.locale')), 'en');
  assert.match(await page.locator('.sidebar-footer').textContent(), /^v2\.1\.0 · SYSCOHADA · XOF100% local data/);
  assert.equal(await page.locator('.brand-name small').textContent(), 'Résidences Azur');
  // The brand is set in the display font, loaded from the embedded file.
  await page.evaluate(() => document.fonts.ready);
  assert.equal(await page.evaluate(() => document.fonts.check('600 17px Fraunces', 'Quillmere')), true);
  assert.equal(await page.evaluate(() => [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'Fraunces' && f.status === 'loaded')), true);
  assert.equal(await page.locator('.brand-mark').evaluate((img) => img.naturalWidth), 256);

  await page.setViewportSize({ width: 1280, height: 800 });
  await page.emulateMedia({ colorScheme: 'light' });
  await shot(page, 'frame-main-light.png');
  await page.emulateMedia({ colorScheme: 'dark' });
  await shot(page, 'frame-main-dark.png');

  // The one breakpoint: one column at 960 px, two columns again at 961 px.
  await page.setViewportSize({ width: 960, height: 700 });
  assert.equal(await page.locator('.sidebar-footer').isVisible(), false);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.app')).gridTemplateColumns.split(' ').length), 1);
  await page.setViewportSize({ width: 961, height: 700 });
  assert.equal(await page.locator('.sidebar-footer').isVisible(), true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.app')).gridTemplateColumns), '244px 717px');
  assert.deepEqual(problems, []);
});

test('a French organization switches the frame back to French', async ({ page, baseUrl, invoke }) => {
  const saved = await invoke('save_organization', {
    input: { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr', timeZone: 'Africa/Porto-Novo' },
  });
  assert.equal(saved.status, 200, saved.text);
  await page.evaluate(() => localStorage.setItem('quillmere.locale', 'en'));
  await page.goto(baseUrl);
  await page.locator('.app .page-header h1').waitFor();
  assert.equal(await page.locator('.page-header h1').textContent(), 'Tableau de bord');
  assert.equal(await page.evaluate(() => localStorage.getItem('quillmere.locale')), 'fr');
});

for (const [what, prepare] of [
  ['a folder in place of the database file', (dir) => mkdirSync(path.join(dir, 'quillmere.db'))],
  ['a file of garbage bytes', (dir) => writeFileSync(path.join(dir, 'quillmere.db'), Buffer.alloc(8192, 0x5a))],
]) {
  test(`a database that cannot be opened (${what}) shows the open_failed screen`, async ({ page }) => {
    await withBridge(prepare, async (baseUrl, dataDir) => {
      const problems = watchConsole(page);
      await page.goto(baseUrl);
      const card = page.locator('.center-screen .card.setup');
      await card.locator('strong').waitFor();
      assert.equal(await card.locator('strong').textContent(), 'La base de données n’a pas pu être ouverte.');
      const text = await card.textContent();
      assert.match(text, /Aucune donnée n’a été modifiée\./);
      assert.ok(text.includes(`Fichier : ${path.join(dataDir, 'quillmere.db')}`), text);
      assert.match(text, /Détail : /);
      assert.match(text, /Vérifiez l’espace disque et les droits sur le dossier, puis relancez\./);
      assert.equal(await page.locator('.app').count(), 0);
      if (what.startsWith('a file')) await shot(page, 'frame-open-failed.png');
      assert.deepEqual(problems, []);
    });
  });
}
