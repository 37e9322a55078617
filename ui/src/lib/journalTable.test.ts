import { expect, test } from 'vitest';
import { journalRowsOf } from './journalTable';
import type { JournalTable } from './wire/journal';

test('each line takes its entry fields and texts; null stays absent', () => {
  const table: JournalTable = {
    texts: ['2025-05-01', 'p1', 'XOF', 'charge', 'o1', 'tenant_receivable', '411', 'rent_revenue', '7073', 'u1'],
    entries: [
      ['e1', 0, 1, 2, 3, 'c1', 'Loyer "mai"', 4],
      ['e2', 0, null, 2, 3, 'c2', 'Frais', null],
    ],
    lines: [
      [0, 9, null, 5, 6, 1000, 0, 'mémo'],
      [0, null, null, 7, 8, 0, 1000, null],
      [1, null, 1, 5, 6, 5, 0, null],
    ],
  };
  expect(journalRowsOf(table)).toEqual([
    { entryId: 'e1', entryDate: '2025-05-01', propertyId: 'p1', unitId: 'u1', leaseId: null, currency: 'XOF', role: 'tenant_receivable', accountCode: '411', debitMinor: 1000, creditMinor: 0, sourceType: 'charge', sourceId: 'c1', description: 'Loyer "mai"', memo: 'mémo', ownerId: 'o1' },
    { entryId: 'e1', entryDate: '2025-05-01', propertyId: 'p1', unitId: null, leaseId: null, currency: 'XOF', role: 'rent_revenue', accountCode: '7073', debitMinor: 0, creditMinor: 1000, sourceType: 'charge', sourceId: 'c1', description: 'Loyer "mai"', memo: null, ownerId: 'o1' },
    { entryId: 'e2', entryDate: '2025-05-01', propertyId: null, unitId: null, leaseId: 'p1', currency: 'XOF', role: 'tenant_receivable', accountCode: '411', debitMinor: 5, creditMinor: 0, sourceType: 'charge', sourceId: 'c2', description: 'Frais', memo: null, ownerId: null },
  ]);
  expect(journalRowsOf({ texts: [], entries: [], lines: [] })).toEqual([]);
});

test('a table that does not hold together is refused rather than read as wrong rows', () => {
  const base: JournalTable = { texts: ['d', 'XOF', 'x', 'r', 'a'], entries: [['e1', 0, null, 1, 2, 's', 'd', null]], lines: [] };
  expect(() => journalRowsOf({ ...base, lines: [[1, null, null, 3, 4, 1, 0, null]] })).toThrow(/entry 1/);
  expect(() => journalRowsOf({ ...base, lines: [[0, 7, null, 3, 4, 1, 0, null]] })).toThrow(/text 7/);
  expect(() => journalRowsOf({ texts: [] } as unknown as JournalTable)).toThrow(/journal table/);
});
