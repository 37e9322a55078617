import { describe, expect, it } from 'vitest';
import {
  findLeaseOn,
  findProperty,
  storedChargeExists,
  storedChargeOfPeriod,
  storedDepositExists,
  storedExpenseExists,
  storedPaymentExists,
  type ImportSnapshot,
  type SnapshotCharge,
  type SnapshotLease,
  type SnapshotProperty,
} from './matching';

const property = (id: string, name: string, archived = false): SnapshotProperty => ({
  id, name, archived, category: 'residential', propertyType: 'apartment', currency: 'XOF', ownerId: null, units: [],
});
const lease = (id: string, unitId: string, startsOn: string, over: Partial<SnapshotLease> = {}): SnapshotLease => ({
  id, unitId, tenantId: 'T1', propertyId: 'P1', status: 'active', startsOn, endsOn: null, currency: 'XOF', contractReference: null, ...over,
});
const snapshot = (properties: SnapshotProperty[], leases: SnapshotLease[]): ImportSnapshot => ({
  properties, tenants: [], leases, charges: [], payments: [], expenses: [], owners: [], ownerships: [], closings: [], countries: [],
});

describe('snapshot look-ups', () => {
  it('finds a property by its folded name, one not archived first', () => {
    const s = snapshot([property('P1', 'Résidence Azur', true), property('P2', 'résidence  azur'), property('P3', 'Villa')], []);
    expect(findProperty(s, 'RESIDENCE AZUR')?.id).toBe('P2');
    expect(findProperty(s, 'villa')?.id).toBe('P3');
    expect(findProperty(s, 'Nowhere')).toBeNull();
    expect(findProperty(s, '  ')).toBeNull();
    const archivedOnly = snapshot([property('P1', 'Azur', true), property('P9', 'Azur', true)], []);
    expect(findProperty(archivedOnly, 'azur')?.id).toBe('P1');
    // A snapshot whose list is replaced is looked up afresh.
    s.properties = [property('P4', 'Villa')];
    expect(findProperty(s, 'villa')?.id).toBe('P4');
  });

  it('finds the lease of a unit running on a date, the latest start first, cancelled ones left out', () => {
    const s = snapshot(
      [],
      [
        lease('old', 'U1', '2020-01-01', { endsOn: '2024-12-31', status: 'ended' }),
        lease('new', 'U1', '2024-06-01'),
        lease('gone', 'U1', '2025-01-01', { status: 'cancelled' }),
        lease('other', 'U2', '2024-01-01', { tenantId: 'T2' }),
        lease('sameDayA', 'U3', '2024-01-01'),
        lease('sameDayB', 'U3', '2024-01-01'),
      ],
    );
    const cases: [string, string | null, string, string | null][] = [
      ['U1', null, '2023-05-01', 'old'],
      ['U1', null, '2024-07-01', 'new'],
      ['U1', null, '2025-02-01', 'new'],
      ['U1', null, '2019-12-31', null],
      ['U2', 'T1', '2024-02-01', null],
      ['U2', 'T2', '2024-02-01', 'other'],
      ['U3', null, '2024-02-01', 'sameDayA'],
      ['U9', null, '2024-02-01', null],
    ];
    for (const [unit, tenant, date, expected] of cases) expect(findLeaseOn(s, unit, tenant, date)?.id ?? null).toBe(expected);
  });

  it('finds the stored rows an imported row repeats, as the checks compare them', () => {
    const charge = (id: string, over: Partial<SnapshotCharge>): SnapshotCharge => ({
      id, leaseId: 'L1', unitId: 'U1', propertyId: 'P1', category: 'rent', description: 'Loyer Mars', dueDate: '2026-03-05',
      periodStart: '2026-03-01', amountMinor: 1000, amountPaidMinor: 0, status: 'due', currency: 'XOF', ...over,
    });
    const s = snapshot([], []);
    s.charges = [
      charge('C1', { status: 'cancelled' }),
      charge('C2', {}),
      charge('D1', { category: 'deposit', periodStart: null, amountMinor: 5000, status: 'cancelled' }),
      charge('D2', { category: 'deposit', periodStart: null, amountMinor: 6000, unitId: null }),
    ];
    s.payments = [
      { id: 'Y1', leaseId: 'L1', unitId: 'U1', propertyId: 'P1', amountMinor: 1000, receivedOn: '2026-03-06', reference: null, status: 'confirmed' },
      { id: 'Y2', leaseId: 'L1', unitId: 'U1', propertyId: 'P1', amountMinor: 2000, receivedOn: '2026-03-06', reference: 'R', status: 'reversed' },
    ];
    s.expenses = [
      { id: 'X1', propertyId: 'P1', incurredOn: '2026-03-02', amountMinor: 700, description: 'Peinture  Hall', voided: false },
      { id: 'X2', propertyId: 'P1', incurredOn: '2026-03-02', amountMinor: 800, description: 'Plomberie', voided: true },
    ];
    expect(storedChargeExists(s, 'U1', 'rent', '2026-03-05', 1000, 'LOYER  mars')).toBe(true);
    expect(storedChargeExists(s, 'U1', 'rent', '2026-03-05', 1001, 'Loyer Mars')).toBe(false);
    expect(storedChargeExists(s, 'U2', 'rent', '2026-03-05', 1000, 'Loyer Mars')).toBe(false);
    expect(storedDepositExists(s, 'L1', 6000)).toBe(true);
    expect(storedDepositExists(s, 'L1', 5000)).toBe(false); // cancelled
    // The first of the period in the snapshot's order, cancelled or not.
    expect(storedChargeOfPeriod(s, 'L1', 'rent', '2026-03-01')?.id).toBe('C1');
    expect(storedChargeOfPeriod(s, 'L1', 'rent', '2026-04-01')).toBeNull();
    expect(storedPaymentExists(s, 'U1', 1000, '2026-03-06', '')).toBe(true);
    expect(storedPaymentExists(s, 'U1', 2000, '2026-03-06', 'R')).toBe(false); // reversed
    expect(storedExpenseExists(s, 'P1', '2026-03-02', 700, 'peinture hall')).toBe(true);
    expect(storedExpenseExists(s, 'P1', '2026-03-02', 800, 'Plomberie')).toBe(false); // voided
    // A snapshot whose lists are replaced is looked up afresh.
    s.charges = [];
    expect(storedChargeExists(s, 'U1', 'rent', '2026-03-05', 1000, 'Loyer Mars')).toBe(false);
  });
});
