import { describe, expect, it } from 'vitest';
import { findLeaseOn, findProperty, type ImportSnapshot, type SnapshotLease, type SnapshotProperty } from './matching';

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
});
