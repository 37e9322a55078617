import { describe, expect, it, vi } from 'vitest';
import type { Lease } from '../lib/wire/leases';
import type { Tenant } from '../lib/wire/tenants';
import {
  badgeKey,
  badgeOrder,
  cleanPhoneText,
  createLeaseSequence,
  depositNotInvoiced,
  initialLeaseForm,
  leaseEditFormFromLease,
  leaseInputFromForm,
  leaseUpdateFromForm,
  matchesTenantSearch,
  rateTextToBasisPoints,
  tenantInputFromForm,
  withStartDate,
  withUnitChosen,
  type UnitChoice,
} from './model';

const unit: UnitChoice = {
  unitId: 'u1',
  propertyId: 'p1',
  propertyName: 'Résidence Cocotiers',
  unitLabel: 'A1',
  currency: 'XOF',
  monthlyRentMinor: 150000,
  securityDepositMinor: 300000,
};

const lease: Lease = {
  id: 'l1', unitId: 'u1', tenantId: 't1', propertyId: 'p1', currency: 'XOF', unitLabel: 'A1',
  propertyName: 'Résidence Cocotiers', tenantName: 'Awa Koffi', status: 'active', startsOn: '2026-03-10',
  endsOn: null, endedAt: null, dueDay: 5, monthlyRentMinor: 150000, securityDepositMinor: 300000,
  chargeTrackingStartsOn: '2026-03-10', prorateFirstMonth: false, prorateLastMonth: false,
  lateFeeEnabled: false, lateFeeBasisPoints: 750, lateFeeAfterDays: 30, contractReference: 'BAIL-2026-0001',
  notes: 'x', createdAt: '', updatedAt: '', hasHistory: false, depositCollectedMinor: 0, depositSettledMinor: 0,
  depositDueMinor: 0,
};

const tenant = (over: Partial<Tenant>): Tenant => ({ lastName: 'Koffi', firstName: 'Awa', email: null, phoneE164: null, ...over }) as Tenant;

describe('tenant form and search', () => {
  it('sends trimmed contacts and nulls for empty ones, names as typed', () => {
    expect(tenantInputFromForm({ lastName: ' Koffi ', firstName: 'Awa', email: '  ', phoneE164: ' +229 ', notes: ' n ' })).toEqual({
      lastName: ' Koffi ', firstName: 'Awa', email: null, phoneE164: '+229', notes: 'n',
    });
    expect(cleanPhoneText('+229 97-00.00 00')).toBe('+22997000000');
  });

  it.each([
    ['awa eho', true],
    ['ehounou-koffi awa', true],
    ['EHOUNOU', true],
    ['97', false],
    ['+229 97 00', true],
    ['97 01', false],
    ['', true],
  ])('search %j → %s', (q, expected) => {
    const t = tenant({ lastName: 'Éhounou-Koffi', email: 'awa@exemple.bj', phoneE164: '+22997000000' });
    expect(matchesTenantSearch(t, q)).toBe(expected);
  });

  it('gives the badge "new" without a score and orders gold first', () => {
    expect(badgeKey({ score: null, badge: 'bronze' })).toBe('new');
    expect(badgeKey({ score: 95, badge: 'gold' })).toBe('gold');
    expect([badgeOrder.gold, badgeOrder.silver, badgeOrder.bronze, badgeOrder.new]).toEqual([0, 1, 2, 3]);
  });
});

describe('lease forms', () => {
  it('fills rent and deposit from the unit and lets the tracking start follow the start until edited', () => {
    let form = withUnitChosen(initialLeaseForm('2026-03-10'), unit, 'u1');
    expect([form.rentText, form.depositText]).toEqual(['150000', '300000']);
    form = withStartDate(form, '2026-04-01');
    expect(form.chargeTrackingStartsOn).toBe('2026-04-01');
    form = withStartDate({ ...form, chargeTrackingStartsOn: '2026-05-10', trackingEdited: true }, '2026-04-02');
    expect(form.chargeTrackingStartsOn).toBe('2026-05-10');
  });

  it('converts the late fee rate and refuses a bad one under its field', () => {
    expect(rateTextToBasisPoints('7,5')).toBe(750);
    const form = { ...withUnitChosen(initialLeaseForm('2026-03-10'), unit, 'u1'), tenantId: 't1' };
    expect(leaseInputFromForm(form, [unit]).input.lateFeeBasisPoints).toBe(500);
    expect(() => leaseInputFromForm({ ...form, lateFeeEnabled: true, lateFeeRateText: 'abc' }, [unit])).toThrow(
      'INVARIANT:OUT_OF_RANGE:lateFeeBasisPoints',
    );
    expect(() => leaseInputFromForm({ ...form, unitId: 'gone' }, [unit])).toThrow('INVARIANT:REQUIRED:unitId');
    expect(() => leaseInputFromForm({ ...form, rentText: '12,5' }, [unit])).toThrow(/^INVARIANT:[A-Z_]+:monthlyRentMinor$/);
  });

  it('revises a lease: the fee switched off keeps the stored rate, emptied end and notes clear them', () => {
    const form = { ...leaseEditFormFromLease(lease), lateFeeRateText: '9', endsOn: '', notes: '  ' };
    expect(leaseEditFormFromLease({ ...lease, lateFeeBasisPoints: 750 }).lateFeeRateText).toBe('7,5');
    const update = leaseUpdateFromForm(form, lease);
    expect(update).toMatchObject({ lateFeeBasisPoints: 750, endsOn: null, notes: null, monthlyRentMinor: 150000 });
    expect('contractReference' in update).toBe(false);
  });
});

describe('lease creation sequence', () => {
  const options = { today: '2026-03-10', standard: 'SYSCOHADA', depositDescription: (n: string) => `Dépôt de garantie — ${n}` };

  it('stores the lease, then its deposit charge with its entry, then its rent', async () => {
    const calls: string[] = [];
    const port = {
      createLease: vi.fn(async () => (calls.push('create'), lease)),
      insertCharges: vi.fn(async () => (calls.push('insert'), { inserted: 1, skipped: 0 })),
      syncRent: vi.fn(async () => (calls.push('sync'), { inserted: 1, skipped: 0, closed: [] })),
      newId: () => 'c-1',
    };
    const form = { ...withUnitChosen(initialLeaseForm('2026-03-10'), unit, 'u1'), tenantId: 't1' };
    const result = await createLeaseSequence(leaseInputFromForm(form, [unit]).input, options, port);
    expect(calls).toEqual(['create', 'insert', 'sync']);
    expect(result.rentError).toBeNull();
    const [items, asOf] = port.insertCharges.mock.calls[0] as unknown as [
      { charge: Record<string, unknown>; entry: { lines: { role: string; debitMinor: number; creditMinor: number; unitId?: string; leaseId?: string }[]; entryDate: string; sourceType: string; sourceId: string } }[],
      string,
    ];
    expect(asOf).toBe('2026-03-10');
    expect(items).toHaveLength(1);
    expect(items[0]!.charge).toMatchObject({
      id: 'c-1', leaseId: 'l1', unitId: 'u1', propertyId: 'p1', category: 'deposit', amountMinor: 300000,
      dueDate: '2026-03-10', source: 'manual', currency: 'XOF', description: 'Dépôt de garantie — Awa Koffi',
    });
    const entry = items[0]!.entry;
    expect([entry.entryDate, entry.sourceType, entry.sourceId]).toEqual(['2026-03-10', 'charge', 'c-1']);
    expect(entry.lines.map((l) => [l.role, l.debitMinor, l.creditMinor])).toEqual([
      ['tenant_receivable', 300000, 0],
      ['security_deposit_liability', 0, 300000],
    ]);
    expect(port.syncRent).toHaveBeenCalledWith([lease]);
  });

  it('sends no deposit charge without a deposit, and keeps the lease when rent cannot be issued', async () => {
    const bare = { ...lease, securityDepositMinor: 0 };
    const port = {
      createLease: vi.fn(async () => bare),
      insertCharges: vi.fn(),
      syncRent: vi.fn(async () => {
        throw new Error('INVARIANT:PERIOD_CLOSED:x');
      }),
      newId: () => 'c-1',
    };
    const result = await createLeaseSequence({ ...bare, unitId: 'u1', tenantId: 't1' }, options, port);
    expect(port.insertCharges).not.toHaveBeenCalled();
    expect(result).toEqual({ lease: bare, rentError: 'INVARIANT:PERIOD_CLOSED:x' });
  });

  it('sends a refused deposit charge once more with the same id, and keeps the lease when it is refused twice', async () => {
    const attempt = (failures: number) => {
      let left = failures;
      return {
        createLease: vi.fn(async () => lease),
        insertCharges: vi.fn(async () => {
          if (left-- > 0) throw new Error('STORAGE:busy');
          return { inserted: 1, skipped: 0 };
        }),
        syncRent: vi.fn(async () => ({ inserted: 1, skipped: 0, closed: [] })),
        newId: vi.fn(() => 'c-1'),
      };
    };
    const input = { unitId: 'u1', tenantId: 't1', startsOn: '2026-03-10', monthlyRentMinor: 1 };
    for (const [failures, sends, depositError] of [
      [1, 2, undefined],
      [2, 2, 'STORAGE:busy'],
    ] as const) {
      const port = attempt(failures);
      const result = await createLeaseSequence(input, options, port);
      expect(port.insertCharges).toHaveBeenCalledTimes(sends);
      const ids = port.insertCharges.mock.calls.map((call) => (call as unknown as [{ charge: { id: string } }[]])[0][0]!.charge.id);
      expect(ids).toEqual(['c-1', 'c-1']);
      expect(port.newId).toHaveBeenCalledTimes(1);
      expect(result.depositError).toBe(depositError);
      expect(result.lease).toBe(lease);
      expect(port.syncRent).toHaveBeenCalledWith([lease]);
    }
  });
});

describe('deposit not invoiced', () => {
  it('is flagged only for an active lease with an agreed deposit, nothing due or collected, and no deposit charge', () => {
    const rentOnly = [{ category: 'rent' }];
    const cases: [Partial<Lease>, { category: string }[], boolean][] = [
      [{}, rentOnly, true],
      [{}, [...rentOnly, { category: 'deposit' }], false],
      [{ depositDueMinor: 300000 }, rentOnly, false],
      [{ depositCollectedMinor: 1 }, rentOnly, false],
      [{ securityDepositMinor: 0 }, rentOnly, false],
      [{ status: 'ended' }, rentOnly, false],
    ];
    for (const [over, charges, expected] of cases) {
      expect(depositNotInvoiced({ ...lease, ...over }, charges)).toBe(expected);
    }
  });
});
