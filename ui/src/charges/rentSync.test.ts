import { describe, expect, it, vi } from 'vitest';
import { applyLateFees, periodClosedRefusal, syncRent, type InsertCharges, type SyncLease } from './rentSync';

const lease = (over: Partial<SyncLease> = {}): SyncLease => ({
  id: 'L1',
  propertyId: 'P1',
  unitId: 'U1',
  unitLabel: 'A1',
  tenantName: 'Awa Koffi',
  currency: 'XOF',
  status: 'active',
  monthlyRentMinor: 100_000,
  startsOn: '2026-01-01',
  endsOn: null,
  endedAt: null,
  chargeTrackingStartsOn: '2026-01-01',
  dueDay: 5,
  prorateFirstMonth: false,
  prorateLastMonth: false,
  ...over,
});

type Sent = Parameters<InsertCharges>[0];

function recorder(refuse?: (items: Sent) => string | null) {
  const calls: Sent[] = [];
  const insert = vi.fn<InsertCharges>(async (items) => {
    calls.push(items);
    const refusal = refuse?.(items);
    if (refusal) throw refusal;
    return { inserted: items.length, skipped: 0 };
  });
  return { calls, insert };
}

describe('syncRent', () => {
  it('sends every active lease in one call, with balanced entries on the chart of the organization', async () => {
    const { calls, insert } = recorder();
    const result = await syncRent(
      {
        today: '2026-03-10',
        standard: 'SYSCOHADA',
        locale: 'fr',
        leases: [lease(), lease({ id: 'L2', unitId: 'U2', unitLabel: 'B1', tenantName: 'Omar Sy', startsOn: '2026-03-01', chargeTrackingStartsOn: '2026-03-01' }), lease({ id: 'L3', status: 'ended' })],
      },
      insert,
    );
    expect(insert).toHaveBeenCalledTimes(1);
    expect(result).toEqual({ inserted: 4, skipped: 0, closed: [] });
    const sent = calls[0];
    expect(sent.map((p) => p.charge.description)).toEqual([
      'Loyer 2026-01 — A1 — Awa Koffi',
      'Loyer 2026-02 — A1 — Awa Koffi',
      'Loyer 2026-03 — A1 — Awa Koffi',
      'Loyer 2026-03 — B1 — Omar Sy',
    ]);
    for (const { charge, entry } of sent) {
      expect(charge).toMatchObject({ category: 'rent', source: 'generated', currency: 'XOF' });
      expect(charge.id).toMatch(/^[0-9a-f-]{36}$/);
      expect(entry).toMatchObject({ sourceType: 'charge', sourceId: charge.id, entryDate: charge.periodStart, currency: 'XOF' });
      const debit = entry.lines.reduce((s, l) => s + (l.debitMinor ?? 0), 0);
      const credit = entry.lines.reduce((s, l) => s + (l.creditMinor ?? 0), 0);
      expect(debit).toBe(charge.amountMinor);
      expect(credit).toBe(debit);
      expect(entry.lines.map((l) => `${l.role}:${l.accountCode}`)).toEqual(['tenant_receivable:411', 'rent_revenue:7073']);
    }
    expect(calls[0][0].charge).toMatchObject({ periodStart: '2026-01-01', periodEnd: '2026-01-31', dueDate: '2026-01-05' });
  });

  it('sends only the months after the latest stored rent period of each lease', async () => {
    const { calls, insert } = recorder();
    const result = await syncRent(
      {
        today: '2026-03-10',
        standard: 'SYSCOHADA',
        locale: 'fr',
        leases: [
          lease({ lastRentPeriodStart: '2026-02-01' }),
          // A prorated first month stored: the next months are whole.
          lease({ id: 'L2', unitId: 'U2', unitLabel: 'B1', startsOn: '2026-01-15', chargeTrackingStartsOn: '2026-01-15', prorateFirstMonth: true, lastRentPeriodStart: '2026-01-15' }),
          // Stored up to the current month: nothing of it is sent.
          lease({ id: 'L3', unitId: 'U3', unitLabel: 'C1', lastRentPeriodStart: '2026-03-01' }),
          // A tracking start after the stored months still holds.
          lease({ id: 'L4', unitId: 'U4', unitLabel: 'D1', chargeTrackingStartsOn: '2026-03-01', lastRentPeriodStart: '2025-06-01' }),
        ],
      },
      insert,
    );
    expect(insert).toHaveBeenCalledTimes(1);
    expect(calls[0].map((p) => [p.charge.leaseId, p.charge.periodStart, p.charge.amountMinor])).toEqual([
      ['L1', '2026-03-01', 100_000],
      ['L2', '2026-02-01', 100_000],
      ['L2', '2026-03-01', 100_000],
      ['L4', '2026-03-01', 100_000],
    ]);
    expect(result).toEqual({ inserted: 4, skipped: 0, closed: [] });
    const none = recorder();
    expect(await syncRent({ today: '2026-03-10', standard: 'PCG', locale: 'fr', leases: [lease({ lastRentPeriodStart: '2026-03-01' })] }, none.insert)).toEqual({ inserted: 0, skipped: 0, closed: [] });
    expect(none.insert).not.toHaveBeenCalled();
  });

  it('writes English descriptions and sends nothing without an active lease', async () => {
    const { calls, insert } = recorder();
    await syncRent({ today: '2026-01-10', standard: 'PCG', locale: 'en', leases: [lease()] }, insert);
    expect(calls[0][0].charge.description).toBe('Rent 2026-01 — A1 — Awa Koffi');
    const none = recorder();
    expect(await syncRent({ today: '2026-01-10', standard: 'PCG', locale: 'fr', leases: [lease({ status: 'cancelled' })] }, none.insert)).toEqual({ inserted: 0, skipped: 0, closed: [] });
    expect(none.insert).not.toHaveBeenCalled();
  });

  it('one faulty lease stops everything before anything is sent', async () => {
    const { insert } = recorder();
    await expect(
      syncRent({ today: '2026-03-10', standard: 'SYSCOHADA', locale: 'fr', leases: [lease(), lease({ id: 'L2', dueDay: 0 })] }, insert),
    ).rejects.toThrow('INVALID_DUE_DAY');
    expect(insert).not.toHaveBeenCalled();
  });

  it('leaves out exactly the months inside a closed period and reports them', async () => {
    const closed = 'INVARIANT:PERIOD_CLOSED:2026-01-01|2026-01-31|Awa Koffi';
    const { calls, insert } = recorder((items) =>
      items.some((p) => p.charge.leaseId === 'L1' && p.charge.periodStart === '2026-01-01') ? closed : null,
    );
    const result = await syncRent(
      { today: '2026-02-10', standard: 'SYSCOHADA', locale: 'fr', leases: [lease(), lease({ id: 'L2', unitId: 'U2' })] },
      insert,
    );
    expect(result.inserted).toBe(3);
    expect(result.closed).toEqual([{ leaseId: 'L1', periodKey: '2026-01', start: '2026-01-01', end: '2026-01-31', owner: 'Awa Koffi' }]);
    // The batch, then L1 alone (refused), its two months one by one, then L2.
    expect(calls.map((c) => c.length)).toEqual([4, 2, 1, 1, 2]);
  });

  it('any other refusal stops the synchronisation', async () => {
    const { insert } = recorder(() => 'INVARIANT:charge currency differs from property currency');
    await expect(syncRent({ today: '2026-02-10', standard: 'SYSCOHADA', locale: 'fr', leases: [lease()] }, insert)).rejects.toBe(
      'INVARIANT:charge currency differs from property currency',
    );
    expect(insert).toHaveBeenCalledTimes(1);
  });

  it('reads a closed-period refusal', () => {
    expect(periodClosedRefusal('INVARIANT:PERIOD_CLOSED:2026-01-01|2026-03-31|SCI Les Palmiers')).toEqual({
      start: '2026-01-01',
      end: '2026-03-31',
      owner: 'SCI Les Palmiers',
    });
    expect(periodClosedRefusal('INVARIANT:OTHER')).toBeNull();
  });
});

describe('applyLateFees', () => {
  const rent = {
    id: 'C1',
    propertyId: 'P1',
    unitId: 'U1',
    leaseId: 'L1',
    category: 'rent',
    description: 'Loyer 2026-03 — A1 — Awa Koffi',
    currency: 'XOF',
    amountMinor: 100_000,
    amountPaidMinor: 0,
    dueDate: '2026-03-05',
  };

  it('issues one fee per overdue rent of a lease that carries one', async () => {
    const { calls, insert } = recorder();
    const leases = [lease({ lateFeeEnabled: true, lateFeeBasisPoints: 250, lateFeeAfterDays: 30 }), lease({ id: 'L2' })];
    const overdue = [rent, { ...rent, id: 'C2', leaseId: 'L2' }, { ...rent, id: 'C3', leaseId: null }, { ...rent, id: 'C4', category: 'utilities' }];
    const result = await applyLateFees({ today: '2026-04-10', standard: 'SYSCOHADA', locale: 'fr', leases, overdue }, insert);
    expect(result).toEqual({ inserted: 1, skipped: 0, closed: [] });
    const [{ charge, entry }] = calls[0];
    expect(charge).toMatchObject({
      parentChargeId: 'C1',
      category: 'fee',
      amountMinor: 2500,
      dueDate: '2026-04-04',
      policyBasisPoints: 250,
      description: 'Pénalité de retard 2.5 % — Loyer 2026-03 — A1 — Awa Koffi',
    });
    expect(entry.entryDate).toBe('2026-04-04');
    expect(entry.lines.map((l) => l.role)).toEqual(['tenant_receivable', 'late_fee_revenue']);
  });

  it('calls the core even with no fee to send', async () => {
    const { calls, insert } = recorder();
    await applyLateFees({ today: '2026-04-10', standard: 'SYSCOHADA', locale: 'en', leases: [lease()], overdue: [rent] }, insert);
    expect(calls).toEqual([[]]);
  });
});
