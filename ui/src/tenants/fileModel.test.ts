import { describe, expect, it } from 'vitest';
import type { Lease } from '../lib/wire/leases';
import { computeReliability, type LeaseDeposit, type ReliabilitySummary } from '../../vodedud-core/tenants/tenantFile';
import { translatorFor } from '../lib/i18n';
import {
  chargeDelay,
  depositParts,
  detailKeys,
  detailsFormFromTenant,
  detailsFromForm,
  explainReliability,
  formatMonth,
  historyBars,
  oneDecimal,
  reliabilityRuleText,
  tenantRemovalOf,
} from './fileModel';

const fr = translatorFor('fr');
const en = translatorFor('en');

const summary = (over: Partial<ReliabilitySummary>): ReliabilitySummary => ({
  score: 80, badge: 'silver', assessedRentCount: 0, onTimeRentCount: 0, lateRentCount: 0, unpaidRentCount: 0,
  lateShortCount: 0, lateLongCount: 0, lateBeyondCount: 0, consecutiveOnTimeCount: 0, rents: [], ...over,
});

describe('the reliability sentence', () => {
  it('names only the outcomes that happened, in order, with singular forms', () => {
    const cases: [Partial<ReliabilitySummary>, string, string][] = [
      [{ score: null }, 'Aucun loyer évalué pour l’instant : un loyer compte à partir du 4e jour après son échéance.',
        'No rent assessed yet: a rent counts from day 4 after its due date.'],
      [{ assessedRentCount: 1, unpaidRentCount: 1 }, '1 loyer évalué : 1 impayé', '1 rent assessed: 1 unpaid'],
      [{ assessedRentCount: 7, onTimeRentCount: 3, lateShortCount: 1, lateBeyondCount: 1, unpaidRentCount: 2 },
        '7 loyers évalués : 3 à temps, 1 en retard de 5 à 15 jours, 1 en retard de plus de 30 jours, 2 impayés',
        '7 rents assessed: 3 on time, 1 late by 5 to 15 days, 1 late by more than 30 days, 2 unpaid'],
      [{ assessedRentCount: 2, lateLongCount: 2 }, '2 loyers évalués : 2 en retard de 16 à 30 jours', '2 rents assessed: 2 late by 16 to 30 days'],
    ];
    for (const [over, french, english] of cases) {
      expect(explainReliability(summary(over), fr)).toBe(french);
      expect(explainReliability(summary(over), en)).toBe(english);
    }
  });

  it('agrees with the computed summary of real rents', () => {
    const rents = [
      { chargeId: 'a', dueDate: '2026-01-05', amountMinor: 100, paidMinor: 100, settledOn: '2026-01-05' },
      { chargeId: 'b', dueDate: '2026-02-05', amountMinor: 100, paidMinor: 0, settledOn: null },
      { chargeId: 'c', dueDate: '2026-03-05', amountMinor: 100, paidMinor: 0, settledOn: null },
    ];
    // On 2026-03-08 the March rent is not yet assessed.
    expect(explainReliability(computeReliability(rents, '2026-03-08'), en)).toBe('2 rents assessed: 1 on time, 1 unpaid');
  });

  it('fills the rule with every constant of the score', () => {
    const text = reliabilityRuleText(fr);
    expect(text).not.toMatch(/[{}]/);
    expect(text).toContain('Chaque loyer évalué vaut 100 points s’il est réglé au plus 4 jours après l’échéance, 70 jusqu’à 15 jours, 40 jusqu’à 30 jours, 20 au-delà, et 0 s’il reste impayé');
    expect(text).toContain('Or : 90 et plus sur au moins 6 loyers ; argent : 70 et plus sur au moins 3 loyers ; bronze sinon.');
    expect(reliabilityRuleText(en)).toContain('Gold: 90 or more over at least 6 rents; silver: 70 or more over at least 3 rents; bronze otherwise.');
  });
});

describe('month names and numbers', () => {
  it('writes months short and long in both languages, whatever the time zone', () => {
    expect([formatMonth('2026-03', 'fr', 'short'), formatMonth('2026-03', 'fr', 'long')]).toEqual(['mars 26', 'mars 2026']);
    expect([formatMonth('2026-03', 'en', 'short'), formatMonth('2026-03', 'en', 'long')]).toEqual(['Mar 26', 'March 2026']);
    expect(formatMonth('2025-12', 'fr', 'long')).toBe('décembre 2025');
    expect([oneDecimal(2.46, 'fr'), oneDecimal(3, 'en'), oneDecimal(0.04, 'fr')]).toEqual(['2,5', '3.0', '0,0']);
  });
});

describe('the delay of a charge line', () => {
  it('counts to the settlement, or to today while overdue, and says early and same-day payments', () => {
    const today = '2026-03-10';
    const cases: [{ dueDate: string; settledOn: string | null; outstandingMinor: number }, string, boolean][] = [
      [{ dueDate: '2026-03-09', settledOn: null, outstandingMinor: 100 }, '1 j', true],
      [{ dueDate: '2026-03-05', settledOn: '2026-03-03', outstandingMinor: 0 }, '2 j d’avance', false],
      [{ dueDate: '2026-03-05', settledOn: '2026-03-05', outstandingMinor: 0 }, 'le jour même', false],
      [{ dueDate: '2026-02-05', settledOn: '2026-02-17', outstandingMinor: 0 }, '12 j', false],
      [{ dueDate: '2026-03-11', settledOn: null, outstandingMinor: 100 }, '—', false],
      [{ dueDate: '2026-03-10', settledOn: null, outstandingMinor: 100 }, '—', false],
    ];
    for (const [line, text, overdue] of cases) expect(chargeDelay(line, today, fr)).toEqual({ text, overdue });
  });
});

describe('the deposit of a lease in the file', () => {
  const deposit = (over: Partial<LeaseDeposit>): LeaseDeposit => ({
    leaseId: 'l1', currency: 'XOF', agreedMinor: 0, collectedMinor: 0, refundedMinor: 0, withheldMinor: 0, heldMinor: 0,
    dueMinor: 0, settledOn: null, ...over,
  });
  const plain = (minor: number) => String(minor);
  it('reads "aucun" without any deposit, else the agreed amount and each figure above 0', () => {
    expect(depositParts(undefined, fr, plain)).toEqual(['aucun']);
    expect(depositParts(deposit({}), en, plain)).toEqual(['none']);
    expect(depositParts(deposit({ agreedMinor: 500, dueMinor: 500 }), fr, plain)).toEqual(['prévu 500', 'à verser 500']);
    expect(depositParts(deposit({ agreedMinor: 500, collectedMinor: 500, refundedMinor: 400, withheldMinor: 100 }), en, plain)).toEqual([
      'agreed 500', 'received 500', 'refunded 400', 'withheld 100',
    ]);
    expect(depositParts(deposit({ collectedMinor: 300, heldMinor: 300 }), fr, plain)).toEqual(['prévu 0', 'encaissé 300', 'détenu 300']);
  });
});

describe('deleting a tenant', () => {
  const lease = (tenantId: string, status: Lease['status'], propertyName = 'Villa', unitLabel = 'A1') => ({ tenantId, status, propertyName, unitLabel });
  it('is blocked by an active lease, archives after any other lease but a cancelled one, and deletes otherwise', () => {
    const cases: [ReturnType<typeof lease>[], string][] = [
      [[], 'delete'],
      [[lease('t2', 'active')], 'delete'],
      [[lease('t1', 'cancelled')], 'delete'],
      [[lease('t1', 'cancelled'), lease('t1', 'ended')], 'archive'],
      [[lease('t1', 'ended'), lease('t1', 'active', 'Cocotiers', 'B2')], 'blocked'],
    ];
    for (const [leases, kind] of cases) expect(tenantRemovalOf('t1', leases).kind).toBe(kind);
    expect(tenantRemovalOf('t1', [lease('t1', 'active', 'Cocotiers', 'B2')])).toEqual({
      kind: 'blocked', lease: expect.objectContaining({ propertyName: 'Cocotiers', unitLabel: 'B2' }),
    });
  });
});

describe('the details form', () => {
  it('sends every key trimmed, an emptied field as null', () => {
    const form = detailsFormFromTenant({ profession: 'Infirmière', guarantorPhone: null });
    expect(form.guarantorPhone).toBe('');
    const sent = detailsFromForm({ ...form, employer: '  CHU  ', idDocumentNumber: '   ' });
    expect(Object.keys(sent)).toEqual([...detailKeys]);
    expect(sent).toMatchObject({ profession: 'Infirmière', employer: 'CHU', idDocumentNumber: null, guarantorPhone: null });
    const cleared = detailsFromForm(detailsFormFromTenant({}));
    expect(Object.values(cleared)).toEqual(Array(10).fill(null));
  });
});

describe('the history bars', () => {
  it('scales every segment on the busiest month and leaves out empty segments', () => {
    const bars = historyBars([
      { month: '2026-01', onTime: 1, late: 0, unpaid: 1, pending: 0 },
      { month: '2026-02', onTime: 0, late: 0, unpaid: 0, pending: 0 },
      { month: '2026-03', onTime: 0, late: 1, unpaid: 0, pending: 0 },
    ]);
    expect(bars.map((b) => b.segments.map((s) => [s.kind, s.percent]))).toEqual([
      [['onTime', 50], ['unpaid', 50]],
      [],
      [['late', 50]],
    ]);
  });
});
