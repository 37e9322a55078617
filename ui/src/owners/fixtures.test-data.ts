// Statement data of one owner over February 2026, shared by the owner tests.
import type { Mandate, OwnerClosing, OwnerStatementData } from '../lib/wire/owners';

export const mandate = (over: Partial<Mandate> = {}): Mandate => ({
  id: 'm1', ownerId: 'o1', reference: 'MG-2026-001', signedOn: null, startsOn: '2026-01-01', endsOn: null,
  feeBasisPoints: 850, feeBase: 'rent_only', reportingFrequency: 'monthly', notes: null,
  createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z', ...over,
});

export const closing = (over: Partial<OwnerClosing> = {}): OwnerClosing => ({
  id: 'c1', ownerId: 'o1', currency: 'EUR', periodStart: '2026-02-01', periodEnd: '2026-02-28',
  closedAt: '2026-03-02T09:00:00Z', totals: null, cancelledAt: null, cancellationReason: null, feeExpenseIds: [], ...over,
});

const line = (entryId: string, entryDate: string, role: string, amount: number, sourceType: string, description: string, leaseId: string | null = 'l1') => ({
  entryId, entryDate, propertyId: 'p1', currency: 'EUR', role, debitMinor: Math.max(amount, 0), creditMinor: Math.max(-amount, 0),
  sourceType, description, leaseId,
});

/** Rent of 12,345 called and collected on "Villa Ade" (lease l1, unit A1), 1,000 of repairs paid for the owner. */
export function februaryData(over: Partial<OwnerStatementData> = {}): OwnerStatementData {
  const data: OwnerStatementData = {
    owner: { id: 'o1', displayName: 'Awa Koffi', archivedAt: null, kind: 'person', name: 'Koffi', firstName: 'Awa' },
    currency: 'EUR',
    periodStart: '2026-02-01',
    periodEnd: '2026-02-28',
    lines: [
      line('e1', '2026-02-01', 'rent_receivable', 12_345, 'charge', 'Loyer février'),
      line('e1', '2026-02-01', 'rental_income', -12_345, 'charge', 'Loyer février'),
      line('e2', '2026-02-05', 'bank', 12_345, 'payment', 'Loyer février reçu'),
      line('e2', '2026-02-05', 'rent_receivable', -12_345, 'payment', 'Loyer février reçu'),
      line('e3', '2026-02-12', 'repairs_expense', 1_000, 'expense', 'Plomberie', null),
      line('e3', '2026-02-12', 'bank', -1_000, 'expense', 'Plomberie', null),
    ] as never,
    openingCashMinor: 0,
    openingDepositLiabilityMinor: 0,
    openingAdvancesMinor: 0,
    openingReceivables: [],
    collections: [{
      paymentId: 'pay1', propertyId: 'p1', leaseId: 'l1', date: '2026-02-05', kind: 'payment', currency: 'EUR',
      allocations: [{ category: 'rent', amountMinor: 12_345 }], prepaymentMinor: 0, receiptNumber: 'R-1',
    }] as never,
    leases: [{ leaseId: 'l1', propertyId: 'p1', propertyName: 'Villa Ade', unitLabel: 'A1', tenantName: 'Jean Dossou' }],
    properties: [['p1', 'Villa Ade']],
    mandates: [mandate()],
    vatBasisPoints: 1800,
    closings: [],
    depositsDueEndMinor: 0,
    ...over,
  };
  // Lines and collections follow the currency asked for.
  const currency = data.currency;
  return {
    ...data,
    lines: data.lines.map((l) => ({ ...l, currency })),
    collections: data.collections.map((c) => ({ ...c, currency })),
  };
}
