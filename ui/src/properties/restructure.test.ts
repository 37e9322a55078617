import { describe, expect, it } from 'vitest';
import type { Lease } from '../lib/wire/leases';
import type { Property, Unit } from '../lib/wire/properties';
import { areaOf, buildToMultiInput, buildToSingleInput, labelsDistinct, restructureSteps } from './restructure';

const unit = (id: string, label: string, hasHistory = false): Unit =>
  ({ id, propertyId: 'p', label, unitType: 'apartment', occupancyStatus: 'vacant', monthlyRentMinor: 50000, securityDepositMinor: 0, surfaceM2: null, hasHistory }) as Unit;
const property = (category: string, units: Unit[]): Property =>
  ({ id: 'p', name: 'Villa Sud', category, propertyType: category === 'single' ? 'apartment' : 'apartment_building', currency: 'XOF', units }) as Property;
const lease = (unitId: string, status = 'active'): Lease => ({ id: `l-${unitId}`, unitId, status }) as Lease;

describe('the restructure assistant', () => {
  it.each([
    ['single, not let', property('single', [unit('a', 'A')]), [], ['type', 'existing', 'units', 'recap']],
    ['single, let', property('single', [unit('a', 'A')]), [lease('a')], ['type', 'existing', 'lease', 'units', 'recap']],
    ['single, an ended lease', property('single', [unit('a', 'A')]), [lease('a', 'ended')], ['type', 'existing', 'units', 'recap']],
    ['multi', property('multi', [unit('a', 'A'), unit('b', 'B')]), [], ['keep', 'others', 'single-type', 'recap']],
    ['multi with one unit', property('multi', [unit('a', 'A')]), [], ['keep', 'single-type', 'recap']],
  ])('steps of a %s property', (_name, p, leases, steps) => {
    expect(restructureSteps(p as Property, leases as Lease[])).toEqual(steps);
  });

  it('tells labels apart once trimmed and lower-cased, and reads an area', () => {
    expect(labelsDistinct(['A', ' a'])).toBe(false);
    expect(labelsDistinct(['A', 'B'])).toBe(true);
    expect([areaOf(''), areaOf('12,5'), areaOf('douze')]).toEqual([null, 12.5, null]);
  });

  it('sends "keep" without an end, and "end" with its cancellations', () => {
    const p = property('single', [unit('a', 'A')]);
    const base = {
      targetType: 'rental_house',
      existing: { label: ' Ch 1 ', unitType: 'room', rentText: '', depositText: '', areaText: '' },
      rows: [{ label: ' Ch 2 ', unitType: 'room', status: 'vacant' as const, rentText: '30000', depositText: '', areaText: '9,5' }],
    };
    const kept = buildToMultiInput(p, { ...base, lease: { id: 'l', decision: 'keep', endedOn: '2026-03-31', cancellations: [] } });
    expect(kept.existingUnits).toEqual([{ unitId: 'a', label: 'Ch 1', unitType: 'room', leaseDecision: 'keep', endLease: null, monthlyRentMinor: null, securityDepositMinor: null, surfaceM2: null }]);
    expect(kept.newUnits).toEqual([{ label: 'Ch 2', unitType: 'room', occupancyStatus: 'vacant', monthlyRentMinor: 30000, securityDepositMinor: 0, surfaceM2: 9.5 }]);
    const ended = buildToMultiInput(p, { ...base, lease: { id: 'l', decision: 'end', endedOn: '2026-03-31', cancellations: [] } });
    expect(ended.existingUnits?.[0].endLease).toEqual({ leaseId: 'l', endedOn: '2026-03-31', cancellations: [] });
    expect(buildToMultiInput(p, { ...base, lease: null }).existingUnits?.[0].leaseDecision).toBeNull();
  });

  it('archives a unit with history whatever fate was chosen, in the unit order', () => {
    const p = property('multi', [unit('a', 'A'), unit('b', 'B', true), unit('c', 'C'), unit('d', 'D')]);
    expect(buildToSingleInput(p, { targetType: 'apartment', keepUnitId: 'a', fates: { b: 'delete', d: 'archive' }, rename: false })).toEqual({
      propertyId: 'p', targetPropertyType: 'apartment', keepUnitId: 'a', keptUnitLabel: null, deleteUnitIds: ['c'], archiveUnitIds: ['b', 'd'],
    });
    expect(buildToSingleInput(p, { targetType: 'apartment', keepUnitId: 'c', fates: {}, rename: true }).keptUnitLabel).toBe('Villa Sud');
  });
});
