// The application frame in a real page: start screens, the stored language, the theme.
//   SCREENSHOT_DIR  where the screenshots go (default: a folder under the system temp dir)
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { colorScheme, test, withBridge } from './harness.mjs';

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
  await colorScheme(page, 'light');
  const light = await page.evaluate(() => [getComputedStyle(document.body).backgroundColor,
    getComputedStyle(document.documentElement).getPropertyValue('--primary').trim()]);
  assert.deepEqual(light, ['rgb(244, 242, 236)', '#0f3b2e']);
  await shot(page, 'frame-setup-light.png');

  await colorScheme(page, 'dark');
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
  await colorScheme(page, 'light');
  await shot(page, 'frame-main-light.png');
  await colorScheme(page, 'dark');
  await shot(page, 'frame-main-dark.png');

  // The one breakpoint: one column at 960 px, two columns again at 961 px (with the narrower
  // sidebar of a laptop-sized window, up to 1180 px).
  await page.setViewportSize({ width: 960, height: 700 });
  assert.equal(await page.locator('.sidebar-footer').isVisible(), false);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.app')).gridTemplateColumns.split(' ').length), 1);
  await page.setViewportSize({ width: 961, height: 700 });
  assert.equal(await page.locator('.sidebar-footer').isVisible(), true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.app')).gridTemplateColumns), '196px 765px');

  // The stored language is the unlock screen's: a start-up answer reporting the database locked
  // (the organization cannot be read then) shows it in English.
  await page.route('**/invoke/bootstrap', async (route) => {
    const response = await route.fetch();
    const answer = await response.json();
    await route.fulfill({ response, json: { ...answer, organization: null, security: { ...answer.security, encrypted: true, locked: true } } });
  });
  await page.reload();
  await page.locator('.lock-card').waitFor();
  assert.equal(await page.locator('.lock-card .lock-subtitle').textContent(), 'Your data is encrypted on this computer.');
  assert.equal(await page.getByRole('button', { name: 'Unlock' }).isDisabled(), true);
  await page.unroute('**/invoke/bootstrap');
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

// ---------- The frame with its whole navigation ----------
// No screen is registered in the built page yet, so its side bar holds no entry. The frame is
// drawn here as it will be once every screen exists: the real MainFrame component, with a stub
// screen registered for every entry of the navigation table, is rendered to markup in Node and
// put in place of the page's root, under the page's own style sheet.

const uiDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../ui');
let frameMarkupOf = null;

async function loadFrameMarkup() {
  if (frameMarkupOf) return frameMarkupOf;
  const { rolldown } = await import(pathToFileURL(path.join(uiDir, 'node_modules/rolldown/dist/index.mjs')).href);
  // Inside ui/ so that react and react-dom resolve from the UI's own packages.
  const work = path.join(uiDir, 'node_modules/.cache/quillmere-e2e');
  mkdirSync(work, { recursive: true });
  const src = (p) => JSON.stringify(path.join(uiDir, 'src', p));
  const entry = path.join(work, 'full-navigation.ts');
  writeFileSync(entry, `
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { MainFrame } from ${src('app/MainFrame')};
import { navigationEntries } from ${src('app/navigation')};
import { screenComponents } from ${src('app/screens')};
import { translatorFor } from ${src('lib/i18n')};

export function frameMarkup(answer: any): string {
  for (const entry of navigationEntries) {
    screenComponents[entry.key] = () => createElement('div', { className: 'card' }, 'stub ' + entry.key);
  }
  const organization = answer.organization;
  const locale = organization.locale === 'en' ? 'en' : 'fr';
  const app = {
    organization, locale, today: answer.today, appVersion: answer.appVersion, databasePath: answer.databasePath,
    geoDatasetVersion: answer.geoDatasetVersion, platform: answer.platform, security: answer.security,
    updates: answer.updates, t: translatorFor(locale), refresh: async () => {}, reloadOrganization: async () => {},
    syncRent: async () => ({ inserted: 0, skipped: 0 }), navigate: () => {}, focus: null, clearFocus: () => {},
    ownerFilter: '', ownerFilterName: '', setOwnerFilter: () => {},
  };
  const banners = {
    migratedDismissed: true, dismissMigrated: () => {}, structureDismissed: true, dismissStructure: () => {},
    dismissGeo: () => {}, update: null, dismissUpdate: () => {},
  };
  return renderToStaticMarkup(createElement(MainFrame, {
    app: app as any, answer, screen: 'dashboard', setScreen: () => {}, owners: [], ownerFilterShown: true,
    ownerFound: false, banners, onLock: () => {}, profileQuestion: null,
  }));
}
`);
  const bundle = await rolldown({ input: entry, platform: 'node', logLevel: 'silent' });
  const { output } = await bundle.generate({ format: 'esm' });
  await bundle.close();
  const out = path.join(work, 'full-navigation.mjs');
  writeFileSync(out, output[0].code);
  frameMarkupOf = (await import(pathToFileURL(out).href)).frameMarkup;
  return frameMarkupOf;
}

// Puts the whole frame in place of the loaded page's root (the page's style sheet stays).
async function showFullFrame(page, invoke) {
  if ((await invoke('bootstrap')).json?.organization == null) {
    const saved = await invoke('save_organization', {
      input: { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr', timeZone: 'Africa/Porto-Novo' },
    });
    assert.equal(saved.status, 200, saved.text);
  }
  const boot = await invoke('bootstrap');
  assert.equal(boot.status, 200, boot.text);
  const answer = boot.json;
  answer.organization.usageProfile = 'manager';
  answer.security = { ...answer.security, encrypted: true };
  const markup = (await loadFrameMarkup())(answer);
  await page.evaluate((html) => {
    const fresh = document.createElement('div');
    fresh.id = 'root';
    fresh.innerHTML = html;
    document.getElementById('root').replaceWith(fresh);
  }, markup);
  assert.equal(await page.locator('.nav-item').count(), 11);
}

// The boxes of the side bar: the bar, its content's bottom edge, and each section's items.
function sidebarBoxes(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const bar = document.querySelector('.sidebar');
    const style = getComputedStyle(bar);
    const shown = [...bar.children].filter((c) => getComputedStyle(c).display !== 'none');
    return {
      bar: box(bar),
      paddingBottom: parseFloat(style.paddingBottom),
      contentBottom: Math.max(...shown.map((c) => c.getBoundingClientRect().bottom)),
      main: box(document.querySelector('.main')),
      groups: [...bar.querySelectorAll('.nav-group')].map((g) => [...g.querySelectorAll('.nav-item')].map(box)),
    };
  });
}

test('at 800 by 1200 the bar of sections is as tall as its content and each section is one row', async ({ page, invoke }) => {
  await page.setViewportSize({ width: 800, height: 1200 });
  await showFullFrame(page, invoke);
  const b = await sidebarBoxes(page);
  assert.ok(Math.abs(b.bar.bottom - b.paddingBottom - b.contentBottom) < 1,
    `empty band under the sections: ${b.bar.bottom - b.paddingBottom - b.contentBottom} px`);
  assert.ok(Math.abs(b.main.top - b.bar.bottom) < 1, 'the main area starts under the bar');
  assert.deepEqual(b.groups.map((g) => g.length), [1, 4, 4, 2]);
  for (const items of b.groups) {
    for (let i = 1; i < items.length; i++) {
      // The next item of a section sits to the right on the same row, 2 px away.
      assert.ok(Math.abs(items[i].top - items[0].top) < 1, `item ${i} on the row of the first`);
      assert.ok(Math.abs(items[i].left - items[i - 1].right - 2) < 0.5, `item ${i} 2 px after the one before`);
    }
  }
  await shot(page, 'frame-narrow-800x1200.png');
});

test('in the wide layout the items of a section are 2 px apart, one under the other', async ({ page, invoke }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await showFullFrame(page, invoke);
  const b = await sidebarBoxes(page);
  for (const items of b.groups) {
    for (let i = 1; i < items.length; i++) {
      assert.ok(Math.abs(items[i].top - items[i - 1].bottom - 2) < 0.5, `gap ${items[i].top - items[i - 1].bottom}`);
      assert.equal(items[i].left, items[0].left);
    }
  }
  // The heading of a section keeps its 6 px above the first item.
  const headingGap = await page.evaluate(() => {
    const group = document.querySelectorAll('.nav-group')[1];
    return group.querySelector('.nav-item').getBoundingClientRect().top - group.querySelector('.nav-section').getBoundingClientRect().bottom;
  });
  assert.ok(Math.abs(headingGap - 2) < 0.5, `heading to item ${headingGap}`);
  await shot(page, 'frame-wide-full-navigation.png');
});

test('keyboard focus on the owner filter shows the 2 px focus ring', async ({ page, invoke }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await colorScheme(page, 'light');
  await showFullFrame(page, invoke);
  const ring = () => page.evaluate(() => {
    const pill = getComputedStyle(document.querySelector('.owner-filter'));
    const select = getComputedStyle(document.querySelector('.owner-filter select'));
    const ringOf = (s) => (s.outlineStyle === 'none' ? null : `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`);
    return { pill: ringOf(pill), select: ringOf(select), focused: document.activeElement?.tagName };
  });
  await page.locator('.page-header h1').click();
  await page.keyboard.press('Tab');
  const focused = await ring();
  assert.equal(focused.focused, 'SELECT');
  // One ring, of the focus colour (#2e8b6a), around the pill.
  assert.deepEqual([focused.pill, focused.select], ['solid 2px rgb(46, 139, 106)', null]);
  await shot(page, 'frame-owner-filter-focus.png');
});

// WCAG contrast ratio of two "rgb(r, g, b)" colours.
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the text of the solid danger button reaches 4.5:1 in light and dark', async ({ page, invoke }) => {
  await showFullFrame(page, invoke);
  await page.evaluate(() => {
    const button = document.createElement('button');
    button.className = 'btn danger-solid';
    button.textContent = 'Supprimer';
    document.querySelector('.main').append(button);
  });
  for (const scheme of ['light', 'dark']) {
    await colorScheme(page, scheme);
    const [fg, bg, danger] = await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('.btn.danger-solid'));
      return [s.color, s.backgroundColor, getComputedStyle(document.documentElement).getPropertyValue('--danger').trim()];
    });
    assert.equal(danger, scheme === 'light' ? '#b91c1c' : '#f87171', 'the danger token is kept');
    const ratio = contrast(fg, bg);
    assert.ok(ratio >= 4.5, `${scheme}: ${fg} on ${bg} is ${ratio.toFixed(2)}:1`);
  }
});
