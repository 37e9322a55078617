// The journal through the real command channel: listing with each filter key, the CSV export
// (run on a worker thread), exchange rates, the dashboard figures and the refusals. No command
// posts entries yet: a small test-only program seeds the data folder before the bridge starts.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { makeInvoke, ok, test, withBridge } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const bridgeExe = process.env.BRIDGE_EXE || path.join(root, 'build/quillmere-bridge');
const seedExe = path.join(path.dirname(bridgeExe), 'qm_seed_journal');
const seed = (dir) => execFileSync(seedExe, ['seed', dir], { stdio: 'inherit' });
const chargeStatus = (dir, id) => execFileSync(seedExe, ['status', dir, id], { encoding: 'utf8' }).trim();

async function refused(invoke, name, args, error) {
  const r = await invoke(name, args);
  assert.equal(r.status, 400, `${name} answered ${r.text}`);
  assert.equal(r.text, error, name);
}

// Entry description and role of each row, in order.
const shape = (rows) => rows.map((r) => `${r.description}/${r.role}`);
const E1 = ['Loyers de mai/tenant_receivable', 'Loyers de mai/rent_revenue'];
const E2 = ['Encaissement; loyer/cash', 'Encaissement; loyer/tenant_receivable'];
const E3 = ['Frais, "banque"/expense_bank_fees', 'Frais, "banque"/bank'];
const E4 = ['Loyer Paris/tenant_receivable', 'Loyer Paris/rent_revenue'];

const zeros = (currency) => ({
  currency, rentExpectedMinor: 0, rentSettledMinor: 0, rentOutstandingMinor: 0, rentCollectionRate: 0,
  collectedTotalMinor: 0, collectedRentMinor: 0, expensesMinor: 0, netOperatingMinor: 0, receivablesMinor: 0,
  overdueMinor: 0, depositsHeldMinor: 0, depositsDueMinor: 0, prepaymentsMinor: 0, cashBalanceMinor: 0,
});

test('the journal of a seeded folder: listing, export, rates and dashboard', async ({ page }) => {
  await withBridge(seed, async (baseUrl, dataDir) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);

    // Listing, per filter key and with empty texts.
    const all = await ok(invoke, 'list_journal', { filter: {} });
    assert.deepEqual(shape(all), [...E1, ...E4, ...E2, ...E3]);
    assert.deepEqual(Object.keys(all[0]), [
      'entryId', 'entryDate', 'propertyId', 'unitId', 'leaseId', 'currency', 'role', 'accountCode', 'debitMinor',
      'creditMinor', 'sourceType', 'sourceId', 'description', 'memo', 'ownerId',
    ]);
    assert.equal(all[0].ownerId, 'awa');
    assert.equal(all[6].ownerId, 'self');
    for (const [filter, expected] of [
      [{ from: '2025-05-06' }, [...E2, ...E3]],
      [{ to: '2025-05-01' }, [...E1, ...E4]],
      [{ from: '2025-05-06', to: '2025-05-06' }, E2],
      [{ propertyId: 'p2' }, E4],
      [{ currency: 'EUR' }, E4],
      [{ ownerId: 'awa' }, [...E1, ...E2]],
      [{ ownerId: 'self' }, [...E4, ...E3]],
      [{ ownerId: '' }, []],
      [{ propertyId: '' }, []],
      [{ from: '' }, [...E1, ...E4, ...E2, ...E3]],
    ]) {
      assert.deepEqual(shape(await ok(invoke, 'list_journal', { filter })), expected, JSON.stringify(filter));
    }
    assert.deepEqual(shape(await ok(invoke, 'list_journal', { filter: null })), shape(all));

    // The export's bytes, with the current chart's codes.
    const target = path.join(dataDir, 'out', 'journal.csv');
    const exported = await ok(invoke, 'export_journal_csv', {
      filter: { currency: 'XOF' }, targetPath: target, accountCodes: { cash: '5711' },
    });
    assert.deepEqual(exported, { path: target, rows: 6 });
    const id = (i) => all[i].entryId;
    assert.equal(readFileSync(target, 'utf8'), '\uFEFF' + [
      'entry_id;entry_date;property_id;unit_id;lease_id;currency;role;account_code;debit_minor;credit_minor;source_type;source_id;description;memo;posted_account_code',
      `${id(0)};2025-05-01;p1;;;XOF;tenant_receivable;411;900;0;charge;seed;Loyers de mai;;411`,
      `${id(1)};2025-05-01;p1;;;XOF;rent_revenue;706;0;900;charge;seed;Loyers de mai;;706`,
      `${id(4)};2025-05-06;p1;;;XOF;cash;5711;200;0;charge;seed;"Encaissement; loyer";"'=HYPERLINK(""x"")";571`,
      `${id(5)};2025-05-06;p1;;;XOF;tenant_receivable;411;0;200;charge;seed;"Encaissement; loyer";;411`,
      `${id(6)};2025-05-10;;;;XOF;expense_bank_fees;631;15;0;charge;seed;"Frais, ""banque""";"ligne\rdeux";631`,
      `${id(7)};2025-05-10;;;;XOF;bank;521;0;15;charge;seed;"Frais, ""banque""";;521`,
    ].join('\n') + '\n');
    await refused(invoke, 'export_journal_csv', { targetPath: path.join(dataDir, 'journal.txt') }, 'INVARIANT:TEXT_TARGET_EXTENSION');
    await refused(invoke, 'export_journal_csv', { targetPath: path.join(dataDir, 'out') + '/' }, 'INVARIANT:TEXT_TARGET_EXTENSION');
    await refused(invoke, 'export_journal_csv', { filter: { from: 1 } },
      'invalid args `filter` for command `export_journal_csv`: invalid type: integer `1`, expected a string');
    assert.equal(await ok(invoke, 'write_text_file', { path: path.join(dataDir, 'list.CSV'), text: 'a;b\n' }), null);
    await refused(invoke, 'write_text_file', { path: path.join(dataDir, 'list.xlsx'), text: 'x' }, 'INVARIANT:TEXT_TARGET_EXTENSION');

    // Exchange rates: one per pair and date.
    const first = await ok(invoke, 'save_fx_rate', { input: { baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 655.957, asOf: '2024-01-01' } });
    const again = await ok(invoke, 'save_fx_rate', { input: { baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 656, asOf: '2024-01-01', source: 'BCEAO' } });
    assert.deepEqual(again, { id: first.id, baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 656, asOf: '2024-01-01', source: 'BCEAO' });
    await ok(invoke, 'save_fx_rate', { input: { baseCurrency: 'XOF', quoteCurrency: 'EUR', rate: 0.0015, asOf: '2024-01-01' } });
    assert.deepEqual((await ok(invoke, 'list_fx_rates', {})).map((r) => `${r.baseCurrency}>${r.quoteCurrency} ${r.rate}`),
      ['EUR>XOF 656', 'XOF>EUR 0.0015']);
    for (const [input, error] of [
      [{ baseCurrency: 'eur', quoteCurrency: 'XOF', rate: 1, asOf: '2024-01-01' }, "INVARIANT:invalid currency code 'eur'"],
      [{ baseCurrency: 'EUR', quoteCurrency: 'ZZZ', rate: 1, asOf: '2024-01-01' }, 'INVARIANT:CURRENCY_NOT_ISO:ZZZ'],
      [{ baseCurrency: 'EUR', quoteCurrency: 'EUR', rate: 0, asOf: '2024-01-01' }, 'INVARIANT:FX_SAME_CURRENCY'],
      [{ baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 1, asOf: '2024-02-30' }, 'INVARIANT:INVALID_DATE:asOf'],
      [{ baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 0, asOf: '2024-02-29' }, 'INVARIANT:MUST_BE_POSITIVE:rate'],
    ]) await refused(invoke, 'save_fx_rate', { input }, error);

    // The dashboard of May 2025, judged on 1 May.
    const period = { start: '2025-05-01', end: '2025-05-31' };
    const figures = await ok(invoke, 'dashboard_summary', { period, asOf: '2025-05-01', ownerId: null });
    assert.deepEqual(figures, [
      { ...zeros('EUR'), rentExpectedMinor: 800, rentOutstandingMinor: 800, netOperatingMinor: 800, receivablesMinor: 800 },
      {
        ...zeros('XOF'), rentExpectedMinor: 900, rentSettledMinor: 200, rentOutstandingMinor: 700, rentCollectionRate: 22.2,
        collectedTotalMinor: 200, collectedRentMinor: 200, netOperatingMinor: 885, receivablesMinor: 700, cashBalanceMinor: 185,
      },
    ]);
    const awa = await ok(invoke, 'dashboard_summary', { period, asOf: '2025-05-21', ownerId: 'awa' });
    assert.deepEqual(awa, [
      zeros('EUR'),
      {
        ...zeros('XOF'), rentExpectedMinor: 900, rentSettledMinor: 200, rentOutstandingMinor: 700, rentCollectionRate: 22.2,
        collectedTotalMinor: 200, collectedRentMinor: 200, netOperatingMinor: 900, receivablesMinor: 700, overdueMinor: 700,
        cashBalanceMinor: 200,
      },
    ]);
    // The statuses follow today, not the past as-of date.
    assert.equal(chargeStatus(dataDir, 'c3'), 'overdue');
    assert.equal(chargeStatus(dataDir, 'c2'), 'overdue');
    await refused(invoke, 'dashboard_summary', { period: { start: '2025-13-01', end: 'x' }, asOf: 'y' }, 'INVARIANT:INVALID_DATE:start');
    await refused(invoke, 'dashboard_summary', { period: { start: '2025-05-01', end: 'x' }, asOf: 'y' }, 'INVARIANT:INVALID_DATE:end');
    await refused(invoke, 'dashboard_summary', { period, asOf: 'y' }, 'INVARIANT:INVALID_DATE:asOf');
    await refused(invoke, 'dashboard_summary', { period: { start: '2025-05-01' }, asOf: '2025-05-01' },
      'invalid args `period` for command `dashboard_summary`: missing field `end`');
  });
});
