#!/usr/bin/env node
// The reports screen over 100,000 entries of 3 lines: the time of list_journal with an empty
// filter as the page made it (request and JSON reading), as a list of rows and in the table form
// the screen read, of the income statement, the cash flow and the balance sheet over those lines
// in the browser, and of the bare query over the same rows in the sqlite3 shell; beside them, the
// journal's sums of the year that the screen reads now, with the same statements over them.
// Prints its figures; never fails.
//   BRIDGE_EXE  the bridge (default: build/quillmere-bridge)   CHROMIUM  (default: /usr/bin/chromium)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { makeInvoke, startBridge } from '../tests/e2e/harness.mjs';

const ENTRIES = 100_000;
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const { chromium } = await import(pathToFileURL(path.join(root, 'ui/node_modules/playwright-core/index.mjs')).href);
const { build } = await import(pathToFileURL(path.join(root, 'ui/node_modules/vite/dist/node/index.js')).href);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1).padStart(9)} ms`;

const work = mkdtempSync(path.join(tmpdir(), 'qm-bench-reports-'));
const dataDir = path.join(work, 'data');
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu'],
});

async function withPage(fn) {
  const bridge = startBridge(undefined, { dataDir });
  try {
    const { baseUrl } = await bridge.ready;
    // The bundle below is added to the page as an inline script, which the page's policy refuses.
    const page = await browser.newPage({ bypassCSP: true });
    await page.goto(baseUrl);
    return await fn(page, makeInvoke(page));
  } finally {
    await bridge.stop();
  }
}

try {
  // An organization and a property through the commands.
  const { propertyId } = await withPage(async (page, invoke) => {
    await invoke('save_organization', {
      input: { name: 'Bench', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
    const r = await invoke('create_property', {
      input: {
        name: 'Bench A', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ',
        currency: 'XOF', units: [{ label: 'A1', monthlyRentMinor: 100000 }],
      },
    });
    return { propertyId: r.json.id };
  });

  // The journal written straight into the file: entry i on a day of 2025, cash against rent and
  // prepayment, the same rows the page generates below.
  const db = path.join(dataDir, 'quillmere.db');
  const sqlite = (sql) => execFileSync('sqlite3', [db], { input: sql, encoding: 'utf8', maxBuffer: 1 << 28 });
  sqlite(`
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${ENTRIES - 1})
    INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, source_id,
                                 currency, created_at, owner_id)
    SELECT 'e' || i, (SELECT id FROM organizations), '${propertyId}',
           printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 'Bench entry', 'payment', 's' || i, 'XOF',
           '2025-01-01T00:00:00Z', NULL FROM n;
    INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id, memo)
    SELECT 'l' || id || 'a', id, 'cash', '571', 3000 + CAST(substr(id, 2) AS INTEGER), 0, NULL, NULL, NULL FROM journal_entries WHERE id LIKE 'e%'
    UNION ALL SELECT 'l' || id || 'b', id, 'rent_revenue', '7073', 0, 2000 + CAST(substr(id, 2) AS INTEGER), NULL, NULL, NULL FROM journal_entries WHERE id LIKE 'e%'
    UNION ALL SELECT 'l' || id || 'c', id, 'tenant_prepayment', '4191', 0, 1000, NULL, NULL, NULL FROM journal_entries WHERE id LIKE 'e%';
    COMMIT;`);

  const bareSql = `SELECT e.id, e.entry_date, e.property_id, l.unit_id, l.lease_id, e.currency, l.role, l.account_code,
      l.debit_minor, l.credit_minor, e.source_type, e.source_id, e.description, l.memo, e.owner_id
      FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id ORDER BY e.entry_date, e.created_at, e.id, l.rowid;`;
  // The listing's own statement: the same rows with the owner of each entry's property at its date.
  const ownerSql = `coalesce(e.owner_id, (SELECT po.owner_id FROM property_ownerships po WHERE po.property_id = e.property_id
      AND (po.starts_on IS NULL OR po.starts_on <= e.entry_date) AND (po.ends_on IS NULL OR po.ends_on >= e.entry_date)
      ORDER BY po.starts_on DESC LIMIT 1), CASE WHEN e.property_id IS NULL THEN (SELECT w.id FROM owners w
      WHERE w.is_self = 1 ORDER BY w.created_at LIMIT 1) END)`;
  const listingSql = bareSql.replace('e.owner_id\n', `${ownerSql}\n`).replace(', e.id, l.rowid', ', l.rowid');
  const shell = (query) => {
    const timed = sqlite(`.output /dev/null\n.timer on\n${query}\n${query}\n${query}\n`);
    return median([...timed.matchAll(/Run Time: real ([0-9.]+)/g)].map((m) => Number(m[1]) * 1000));
  };
  const bare = shell(bareSql);
  const listing = shell(listingSql);

  // The statements library and the table reader as the page runs them, bundled once.
  const out = path.join(work, 'bundle');
  const entry = path.join(work, 'entry.mjs');
  writeFileSync(
    entry,
    `export * from ${JSON.stringify(path.join(root, 'ui/vodedud-core/accounting/statements.ts'))};\n` +
      `export { journalRowsOf } from ${JSON.stringify(path.join(root, 'ui/src/lib/journalTable.ts'))};\n`,
  );
  await build({
    configFile: false,
    logLevel: 'silent',
    build: { outDir: out, minify: true, lib: { entry, formats: ['iife'], name: 'Statements', fileName: 'statements' } },
  });
  const bundle = readFileSync(path.join(out, 'statements.iife.js'), 'utf8');

  const listed = await withPage(async (page) => {
    await page.addScriptTag({ content: bundle });
    return page.evaluate(async (target) => {
      const S = window.Statements;
      const post = (name, body) =>
        fetch(`/invoke/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body });
      // The same query written as CSV by the core: what the rows cost without the JSON answer.
      const csv = [];
      for (let k = 0; k < 3; k++) {
        const t0 = performance.now();
        await post('export_journal_csv', JSON.stringify({ filter: {}, targetPath: target }));
        csv.push(performance.now() - t0);
      }
      // The list of rows.
      const times = [];
      const answered = [];
      let rows = 0;
      let bytes = 0;
      for (let k = 0; k < 3; k++) {
        const t0 = performance.now();
        const text = await (await post('list_journal', '{"filter":{}}')).text();
        answered.push(performance.now() - t0);
        const json = JSON.parse(text);
        times.push(performance.now() - t0);
        rows = json.length;
        bytes = text.length;
      }
      // The table form, as the reports screen reads it, then its statements over those rows.
      const table = { times: [], answered: [], parsed: [], bytes: 0 };
      let lines = null;
      let journal = null;
      for (let k = 0; k < 3; k++) {
        const t0 = performance.now();
        const text = await (await post('list_journal', '{"filter":{},"compact":true}')).text();
        table.answered.push(performance.now() - t0);
        const parsed = JSON.parse(text);
        table.parsed.push(performance.now() - t0);
        journal = S.journalRowsOf(parsed);
        table.times.push(performance.now() - t0);
        table.bytes = text.length;
      }
      const period = { start: '2025-01-01', end: '2025-12-31' };
      const filter = { propertyId: null, ownerId: null };
      const time = (fn) => {
        const t = [];
        for (let k = 0; k < 5; k++) {
          const t0 = performance.now();
          fn();
          t.push(performance.now() - t0);
        }
        return t.sort((a, b) => a - b)[2];
      };
      const statements = {
        lines: journal.length,
        toLines: time(() => { lines = S.toStatementLines(journal); }),
      };
      statements.income = time(() => S.incomeStatement(lines, period, 'SYSCOHADA', filter));
      statements.cash = time(() => S.cashFlowStatement(lines, period, filter));
      statements.balance = time(() => S.balanceSheet(lines, period.end, 'SYSCOHADA', filter));
      // What the screen reads now: the journal summed for the year, then the same statements
      // over those sums.
      const summed = { times: [], bytes: 0, count: 0, after: 0 };
      let folded = null;
      for (let k = 0; k < 3; k++) {
        const t0 = performance.now();
        const text = await (await post('journal_sums', JSON.stringify({ period }))).text();
        folded = S.statementLinesOfSums(JSON.parse(text));
        summed.times.push(performance.now() - t0);
        summed.bytes = text.length;
        summed.count = folded.length;
      }
      summed.after =
        time(() => S.incomeStatement(folded, period, 'SYSCOHADA', filter)) +
        time(() => S.cashFlowStatement(folded, period, filter)) +
        time(() => S.balanceSheet(folded, period.end, 'SYSCOHADA', filter));
      return { times, answered, rows, bytes, csv, table, statements, summed };
    }, path.join(dataDir, 'journal.csv'));
  });
  const { statements, table } = listed;

  const list = median(listed.times);
  const tableList = median(table.times);
  const after = statements.toLines + statements.income + statements.cash + statements.balance;
  console.log(`journal: ${ENTRIES} entries, ${listed.rows} lines`);
  console.log(`bare query over the same rows (sqlite3 shell):   ${ms(bare)}`);
  console.log(`the listing's statement (owner at date), shell:    ${ms(listing)}`);
  console.log(`export_journal_csv of the same rows (no JSON):    ${ms(median(listed.csv))}`);
  console.log(`list_journal, empty filter, list of rows:         ${ms(list)}  (request, answer and JSON reading)`);
  console.log(`  of which the answer's arrival (${(listed.bytes / 1e6).toFixed(1)} MB of text):  ${ms(median(listed.answered))}`);
  console.log(`list_journal, empty filter, table form:           ${ms(tableList)}  (request, answer, JSON reading, rows)`);
  console.log(`  the answer's arrival (${(table.bytes / 1e6).toFixed(1)} MB of text):          ${ms(median(table.answered))}`);
  console.log(`  JSON reading / rows rebuilt:                    ${ms(median(table.parsed) - median(table.answered))} / ${ms(tableList - median(table.parsed))}`);
  console.log(`statement lines of ${statements.lines} rows:            ${ms(statements.toLines)}`);
  console.log(`income statement over them:                       ${ms(statements.income)}`);
  console.log(`cash flow over them:                              ${ms(statements.cash)}`);
  console.log(`balance sheet over them:                          ${ms(statements.balance)}`);
  console.log(`reports screen ready, with the list of rows:      ${ms(list + after)}`);
  console.log(`reports screen ready, whole read (table form):    ${ms(tableList + after)}  (the former load)`);
  const { summed } = listed;
  console.log(`journal_sums of the year (${summed.count} sums, ${(summed.bytes / 1e6).toFixed(2)} MB): ${ms(median(summed.times))}  (request, answer, JSON reading, lines)`);
  console.log(`statements over the sums:                         ${ms(summed.after)}`);
  console.log(`reports screen ready, as it loads (sums):         ${ms(median(summed.times) + summed.after)}  (target < 500 ms)`);
} catch (error) {
  console.log(`bench failed: ${error?.stack ?? error}`);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
