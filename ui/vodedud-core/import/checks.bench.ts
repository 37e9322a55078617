// The duplicate search of a tenants import: 20,000 rows against 20,000 tenants already in the
// books, the case that must stay well within a second.
//   cd ui && npx vitest bench --run vodedud-core/import/checks.bench.ts
import { bench, describe } from 'vitest';
import { buildImportBatch } from './checks';
import { columnsFor } from './columns';
import type { CheckOptions, ImportSnapshot } from './matching';

const ROWS = 20_000;
const headers = ['last_name', 'first_name', 'email', 'phone'];
const phone = (i: number) => `01${String(90_000_000 + i)}`;

function tenantsTable(offset: number) {
  return {
    headers,
    rows: Array.from({ length: ROWS }, (_, i) => [`Nom${i + offset}`, `Prénom${i % 97}`, `t${i + offset}@mail.test`, phone(i + offset)]),
  };
}

function snapshotWith(existing: number): ImportSnapshot {
  return {
    properties: [], leases: [], charges: [], payments: [], expenses: [], owners: [], ownerships: [], closings: [],
    countries: ['BJ'],
    tenants: Array.from({ length: existing }, (_, i) => ({
      id: `t-${i}`, lastName: `Nom${i}`, firstName: `Prénom${i % 97}`, email: `t${i}@mail.test`, phoneE164: `+229${phone(i)}`, archived: false,
    })),
  };
}

const mapping: Record<string, number | null> = {};
for (const column of columnsFor('tenants', false)) mapping[column.key] = headers.includes(column.key) ? headers.indexOf(column.key) : null;
const options: CheckOptions = {
  entity: 'tenants', mapping, numberFormat: 'fr', dateFormat: 'iso', locale: 'fr', today: '2026-06-20',
  accountingStandard: 'SYSCOHADA', manager: false, defaults: { countryCode: 'BJ', currency: 'XOF', callingCode: '+229' },
  sourceLabel: 'locataires.csv',
};

describe(`check of ${ROWS.toLocaleString('en')} tenants rows`, () => {
  const fresh = tenantsTable(ROWS);
  const known = tenantsTable(0);
  const books = snapshotWith(ROWS);
  bench('all new', () => {
    buildImportBatch(fresh, options, books);
  }, { iterations: 3 });
  bench('all already in the books', () => {
    buildImportBatch(known, options, books);
  }, { iterations: 3 });
});
