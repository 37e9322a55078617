// The check of a history import (charges and payments) against a book of 2,000 leases on 200
// properties, at 2,500, 10,000 and 40,000 rows: the time must follow the rows.
//   cd ui && npx vitest bench --run vodedud-core/import/history.bench.ts
import { bench, describe } from 'vitest';
import { buildImportBatch } from './checks';
import { columnsFor } from './columns';
import type { CheckOptions, ImportSnapshot } from './matching';

const PROPERTIES = 200;
const UNITS = 10;

const snapshot: ImportSnapshot = {
  properties: Array.from({ length: PROPERTIES }, (_, p) => ({
    id: `p${p}`, name: `Résidence ${p}`, category: 'multi', propertyType: 'apartment_building', currency: 'XOF', archived: false,
    ownerId: null,
    units: Array.from({ length: UNITS }, (_, u) => ({ id: `u${p}-${u}`, label: `A${u}`, archived: false, occupancyStatus: 'occupied', unitType: 'apartment' })),
  })),
  tenants: Array.from({ length: PROPERTIES * UNITS }, (_, i) => ({
    id: `t${i}`, lastName: `Nom${i}`, firstName: 'Awa', email: null, phoneE164: null, archived: false,
  })),
  leases: Array.from({ length: PROPERTIES * UNITS }, (_, i) => ({
    id: `l${i}`, unitId: `u${Math.floor(i / UNITS)}-${i % UNITS}`, tenantId: `t${i}`, propertyId: `p${Math.floor(i / UNITS)}`,
    status: 'active', startsOn: '2020-01-01', endsOn: null, currency: 'XOF', contractReference: `BAIL-${i}`,
  })),
  charges: [], payments: [], expenses: [], owners: [], ownerships: [], closings: [], countries: ['BJ'],
};

const headers = ['row_type', 'property_name', 'unit_label', 'date', 'amount'];
const mapping: Record<string, number | null> = {};
for (const column of columnsFor('history', false)) mapping[column.key] = headers.includes(column.key) ? headers.indexOf(column.key) : null;
const options: CheckOptions = {
  entity: 'history', mapping, numberFormat: 'fr', dateFormat: 'iso', locale: 'fr', today: '2026-06-20',
  accountingStandard: 'SYSCOHADA', manager: false, defaults: { countryCode: 'BJ', currency: 'XOF', callingCode: '+229' },
  sourceLabel: 'historique.csv',
};

// A charge then its payment for each lease and month, the leases in turn.
function table(rows: number) {
  const out: string[][] = [];
  for (let i = 0; out.length < rows; i++) {
    const lease = i % (PROPERTIES * UNITS);
    const month = Math.floor(i / (PROPERTIES * UNITS));
    const y = 2021 + Math.floor(month / 12);
    const m = String((month % 12) + 1).padStart(2, '0');
    const where = [`Résidence ${Math.floor(lease / UNITS)}`, `A${lease % UNITS}`];
    out.push(['Échéance', ...where, `${y}-${m}-05`, '100000']);
    if (out.length < rows) out.push(['Encaissement', ...where, `${y}-${m}-07`, '100000']);
  }
  return { headers, rows: out };
}

for (const rows of [2_500, 10_000, 40_000]) {
  describe(`check of ${rows.toLocaleString('en')} history rows, 2,000 leases`, () => {
    const t = table(rows);
    bench('charges and payments', () => {
      buildImportBatch(t, options, snapshot);
    }, { iterations: 3 });
  });
}
