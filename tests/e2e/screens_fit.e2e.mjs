// The everyday lists and forms at 1280×800 and 1024×700, in French and in English: every action of
// the tenants, leases, charges and payments lists stays in view without a sideways scroll, e-mails
// are not cut, a long charge label keeps to a few lines, the end date of "Clore" stays in view,
// notices never move what lies under the pointer, the payment form shows what a lease still owes,
// a date typed in the organization's order is stored as typed, and every text of a status badge
// and of a chosen option card reads at 4.5:1 in the light and the dark theme.
import assert from 'node:assert/strict';

import { bothThemes, colorScheme, makeInvoke, ok, startBooks, test, watchConsole, withBridge } from './harness.mjs';

const TEXTS = {
  fr: {
    tenantsNav: /^Locataires & baux/, chargesNav: /^Échéances/, paymentsNav: /^Encaissements/, leasesTab: 'Baux', tenantsTab: 'Locataires',
    end: 'Clore', newTenant: 'Nouveau locataire', lastName: /^Nom/, lease: /^Bail/, owed: 'Reste dû sur ce bail', receivedOn: /^Reçu le/,
  },
  en: {
    tenantsNav: /^Tenants & leases/, chargesNav: /^Charges/, paymentsNav: /^Receipts/, leasesTab: 'Leases', tenantsTab: 'Tenants',
    end: 'End', newTenant: 'New tenant', lastName: /^Last name/, lease: /^Lease/, owed: 'Still owed on this lease', receivedOn: /^Received on/,
  },
};

const SIZES = [[1280, 800], [1024, 700]];

const line = (role, code, side, amount, leaseId = null) => ({ role, accountCode: code, [side]: amount, leaseId });

async function seed(invoke, locale) {
  const today = await startBooks(invoke, locale, 'owner_company');
  await ok(invoke, 'create_property', {
    input: {
      name: 'Résidence les Cocotiers de la Lagune', category: 'multi', propertyType: 'apartment_building', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
      units: [{ label: 'Appartement A1', unitType: 'apartment' }, { label: 'Appartement B2', unitType: 'apartment' }],
    },
  });
  const [property] = await ok(invoke, 'list_properties', {});
  const tenants = [];
  for (const [lastName, firstName, email] of [
    ['Houngbédji-Adjovi', 'Marie-Christine', 'marie-christine.houngbedji-adjovi@gestion-immobiliere-lagune.bj'],
    ['Dossou', 'Marc', 'marc.dossou.comptabilite@entreprise-longue-adresse.com'],
  ]) {
    tenants.push(await ok(invoke, 'create_tenant', { input: { lastName, firstName, email, phone: '+229 97 00 00 0' + tenants.length } }));
  }
  const startsOn = `${today.slice(0, 7)}-01`;
  const leases = [];
  for (const [i, unit] of property.units.entries()) {
    leases.push(await ok(invoke, 'create_lease', { input: { unitId: unit.id, tenantId: tenants[i].id, startsOn, monthlyRentMinor: 150000 + i * 25000, securityDepositMinor: 300000 } }));
  }
  const lease = leases[0];
  const head = { currency: 'XOF', sourceType: '', sourceId: 'pending', propertyId: lease.propertyId };
  const description = 'Remise en état de la cuisine après le dégât des eaux du mois dernier';
  const { chargeIds } = await ok(invoke, 'insert_charges', {
    items: [
      {
        charge: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, category: 'other', description, currency: 'XOF', amountMinor: 45000, dueDate: startsOn },
        entry: { ...head, entryDate: startsOn, description: 'Travaux', lines: [line('tenant_receivable', '411', 'debitMinor', 45000, lease.id), line('other_revenue', '758', 'creditMinor', 45000)] },
      },
      {
        charge: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, category: 'rent', description: 'Loyer du mois', currency: 'XOF', amountMinor: 150000, dueDate: startsOn },
        entry: { ...head, entryDate: startsOn, description: 'Loyer', lines: [line('tenant_receivable', '411', 'debitMinor', 150000, lease.id), line('rent_revenue', '7073', 'creditMinor', 150000)] },
      },
    ],
    asOf: today,
  });
  await ok(invoke, 'record_payment', {
    input: {
      payment: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: tenants[0].id, method: 'cash', currency: 'XOF', amountMinor: 45000, receivedOn: startsOn },
      allocations: [{ chargeId: chargeIds[1], amountMinor: 45000 }],
      entry: { ...head, entryDate: startsOn, description: 'Encaissement', lines: [line('cash', '571', 'debitMinor', 45000), line('tenant_receivable', '411', 'creditMinor', 45000, lease.id)] },
    },
  });
  return { today, lease, property };
}

// Every button of the table's rows is inside the window and inside its scroll box, and the box
// needs no sideways scroll.
async function actionsInView(page, where) {
  const faults = await page.evaluate(() => {
    const out = [];
    const width = document.documentElement.clientWidth;
    if (document.scrollingElement.scrollWidth > width + 1) out.push(`page ${document.scrollingElement.scrollWidth} > ${width}`);
    for (const wrap of document.querySelectorAll('.table-wrap')) {
      if (wrap.offsetParent === null) continue;
      if (wrap.scrollWidth > wrap.clientWidth + 1) out.push(`table ${wrap.scrollWidth} > ${wrap.clientWidth}`);
      const box = wrap.getBoundingClientRect();
      for (const button of wrap.querySelectorAll('tbody button, tbody a')) {
        const r = button.getBoundingClientRect();
        if (r.width === 0) continue;
        if (r.right > Math.min(box.right, width) + 1 || r.left < box.left - 1) out.push(`"${button.textContent.trim() || button.getAttribute('aria-label')}" at ${Math.round(r.left)}–${Math.round(r.right)}`);
        if (button.scrollWidth > button.clientWidth + 1) out.push(`"${button.textContent.trim()}" cut`);
      }
    }
    return out;
  });
  assert.deepEqual(faults, [], where);
}

// The contrast of every visible badge and every muted note of a chosen card against what lies behind it.
async function contrastFaults(page) {
  return page.evaluate(() => {
    const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
    const lum = ([r, g, b]) => {
      const f = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const backgroundOf = (el) => {
      for (let node = el; node; node = node.parentElement) {
        const c = rgb(getComputedStyle(node).backgroundColor);
        if (c.length >= 3 && (c.length === 3 || c[3] > 0)) return c;
      }
      return [255, 255, 255];
    };
    const out = [];
    for (const el of document.querySelectorAll('.badge, .choice-card.active .muted')) {
      if (el.offsetParent === null || !el.textContent.trim()) continue;
      const fg = lum(rgb(getComputedStyle(el).color));
      const bg = lum(backgroundOf(el));
      const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
      if (ratio < 4.5) out.push(`${el.className} "${el.textContent.trim()}" ${ratio.toFixed(2)}`);
    }
    return out;
  });
}

async function contrastInBothThemes(page, where) {
  for (const scheme of ['light', 'dark']) {
    await colorScheme(page, scheme);
    // Colours ease in over a short transition: wait until none is running.
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'), null, { timeout: 10_000 });
    assert.deepEqual(await contrastFaults(page), [], `${where} (${scheme})`);
  }
  await colorScheme(page, 'light');
}

// The top of an element, to see that it does not move.
const topOf = (locator) => locator.evaluate((el) => Math.round(el.getBoundingClientRect().top + window.scrollY));

async function flow(page, baseUrl, locale, [width, height]) {
  const x = TEXTS[locale];
  const tag = `${locale}-${width}`;
  const problems = watchConsole(page);
  await page.setViewportSize({ width, height });
  await page.goto(baseUrl);
  // The set-up's chosen profile card, before any organization exists.
  await page.locator('.setup .choice-card.active').waitFor();
  await contrastInBothThemes(page, 'set-up profile cards');
  const invoke = makeInvoke(page);
  const { today, lease } = await seed(invoke, locale);
  await page.reload();

  // Tenants: actions in view, e-mails whole.
  await page.getByRole('button', { name: x.tenantsNav }).first().click();
  await page.locator('.tenants-screen tbody tr', { hasText: 'Dossou' }).waitFor();
  await actionsInView(page, `tenants ${tag}`);
  const cutMails = await page.evaluate(() => [...document.querySelectorAll('.tenants-screen tbody td')]
    .filter((td) => /@/.test(td.textContent) && (td.scrollWidth > td.clientWidth + 1 || [...td.querySelectorAll('*')].some((el) => el.scrollWidth > el.clientWidth + 1)))
    .map((td) => td.textContent));
  assert.deepEqual(cutMails, [], `e-mails ${tag}`);
  await contrastInBothThemes(page, `tenants ${tag}`);
  await bothThemes(page, `fit-tenants-${tag}`);

  // The new-tenant form: the line of its kept draft comes without moving the form.
  await page.getByRole('button', { name: x.newTenant }).first().click();
  const name = page.getByLabel(x.lastName).first();
  await name.waitFor();
  const before = await topOf(name);
  await name.fill('Zinsou');
  await page.locator('.draft-saved:not(.is-idle)').first().waitFor({ timeout: 20_000 });
  assert.equal(await topOf(name), before, `draft line ${tag}`);

  // Leases: actions in view; "Clore" opens its date in view.
  await page.getByRole('tab', { name: x.leasesTab }).click();
  const row = page.locator('tr', { hasText: 'Marc Dossou' });
  await row.waitFor();
  await actionsInView(page, `leases ${tag}`);
  await contrastInBothThemes(page, `leases ${tag}`);
  await bothThemes(page, `fit-leases-${tag}`);
  await row.getByRole('button', { name: x.end, exact: true }).click();
  const endDate = page.locator('tr.edit-row .lease-end-row .date-input input');
  await endDate.waitFor();
  const inView = await endDate.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const box = el.closest('.table-wrap')?.getBoundingClientRect() ?? { left: 0, right: innerWidth };
    return r.left >= box.left - 1 && r.right <= Math.min(box.right, innerWidth) + 1 && r.top >= 0 && r.bottom <= innerHeight;
  });
  assert.equal(inView, true, `end date in view ${tag}`);
  await actionsInView(page, `leases while ending ${tag}`);
  await bothThemes(page, `fit-lease-end-${tag}`);

  // Charges: the cancel action in view, the long label on a few lines.
  await page.getByRole('button', { name: x.chargesNav }).first().click();
  const label = page.locator('td.charge-label span', { hasText: 'Remise en état de la cuisine' }).first();
  await label.waitFor();
  await bothThemes(page, `fit-charges-${tag}`);
  await actionsInView(page, `charges ${tag}`);
  // The label's own lines, as its text's line boxes; a narrow window allows one more.
  const lines = await label.evaluate((span) => new Set([...span.getClientRects()].map((r) => Math.round(r.top))).size);
  assert.ok(lines <= (width < 1280 ? 6 : 4), `charge label on ${lines} lines ${tag}`);
  await contrastInBothThemes(page, `charges ${tag}`);

  // Payments: the list's actions in view; choosing a lease shows what it owes; a date typed in the
  // organization's order is the date stored; the success notice comes and goes without moving the form.
  await page.getByRole('button', { name: x.paymentsNav }).first().click();
  await page.locator('.payments-screen tbody tr').first().waitFor();
  await actionsInView(page, `payments ${tag}`);
  await contrastInBothThemes(page, `payments ${tag}`);
  const select = page.getByRole('combobox', { name: x.lease });
  await page.locator(`#payment-lease option[value="${lease.id}"]`).waitFor({ state: 'attached' });
  await select.selectOption(lease.id);
  const owed = page.getByLabel(x.owed);
  await owed.waitFor();
  const total = await owed.locator('tr.total td.num').innerText();
  const open = await ok(invoke, 'list_charges', { filter: { leaseId: lease.id, statuses: ['due', 'partially_paid', 'overdue'] } });
  const owedMinor = open.reduce((sum, c) => sum + c.amountMinor - c.amountPaidMinor, 0);
  assert.ok(owedMinor > 0);
  assert.equal(total.replace(/\D/g, ''), String(owedMinor), `total owed ${tag}`);
  await bothThemes(page, `fit-payment-owed-${tag}`);
  // The first of the month, typed day first in French: read the other way round it would be another date.
  const [y, m] = today.split('-');
  const first = `${y}-${m}-01`;
  const typed = locale === 'fr' ? `01/${m}/${y}` : first;
  const date = page.locator('#payment-date');
  await date.fill('');
  await date.pressSequentially(typed);
  assert.equal(await date.inputValue(), typed);
  await page.locator('#payment-amount').fill(locale === 'en' ? '1,500' : '1 500');
  const submit = page.locator('.payment-form button[type="submit"]');
  const field = page.locator('#payment-amount');
  const fieldTop = await topOf(field);
  await submit.click();
  const notice = page.locator('.notices [role="status"]').first();
  await notice.waitFor();
  assert.equal(await topOf(field), fieldTop, `notice came ${tag}`);
  await notice.waitFor({ state: 'detached', timeout: 20_000 });
  assert.equal(await topOf(field), fieldTop, `notice went ${tag}`);
  const payments = await ok(invoke, 'list_payments', { filter: { leaseId: lease.id } });
  const recorded = payments.find((p) => p.amountMinor === 1500);
  assert.ok(recorded, `a payment of 1 500 ${tag}`);
  assert.equal(recorded.receivedOn, first);
  assert.deepEqual(problems, []);
}

for (const locale of ['fr', 'en']) {
  for (const size of SIZES) {
    test(`lists, forms and notices fit at ${size.join('×')} (${locale})`, async ({ page }) => {
      await withBridge(null, (baseUrl) => flow(page, baseUrl, locale, size));
    });
  }
}
