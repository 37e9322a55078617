import { describe, expect, it } from 'vitest';
import { translatorFor } from '../lib/i18n';
import { initialLeaseForm, withStartDate, withUnitChosen, type UnitChoice } from './model';
import { firstRentPreview } from './NewLeaseForm';

const unit: UnitChoice = {
  unitId: 'u1', propertyId: 'p1', propertyName: 'Cocotiers', unitLabel: 'A1', currency: 'XOF', monthlyRentMinor: 150000, securityDepositMinor: 0,
};
const today = '2026-03-10';
const plain = (lines: string[] | null) => lines?.map((line) => line.replace(/\s/gu, ' '));

function formOf(change: Partial<ReturnType<typeof initialLeaseForm>>) {
  const form = withStartDate(withUnitChosen(initialLeaseForm(today), unit, 'u1'), '2026-03-20');
  return { ...form, ...change };
}

describe('the first-rent preview', () => {
  it('words the examples of a lease starting on 20 March with due day 5', () => {
    const fr = translatorFor('fr');
    const en = translatorFor('en');
    expect(plain(firstRentPreview(formOf({}), unit, today, fr, 'fr'))).toEqual([
      'Premier loyer réclamé : 150 000 FCFA pour le mois complet (01/03/2026 → 31/03/2026), à échéance du 20/03/2026.',
    ]);
    expect(plain(firstRentPreview(formOf({ prorateFirstMonth: true }), unit, today, en, 'en'))).toEqual([
      'First rent claimed : 58,065 FCFA, prorated from 2026-03-20 to 2026-03-31, due on 2026-03-20.',
    ]);
    const tracked = plain(firstRentPreview(formOf({ chargeTrackingStartsOn: '2026-05-10', trackingEdited: true }), unit, today, fr, 'fr'));
    expect(tracked).toEqual([
      'Premier loyer réclamé : 150 000 FCFA pour le mois complet (01/05/2026 → 31/05/2026), à échéance du 05/05/2026.',
      'Aucun loyer ne sera réclamé avant le 01/05/2026 : c’est le champ « Suivre les loyers à partir du » qui le fixe.',
      'Cette échéance sera émise le moment venu ; elle n’apparaîtra pas tout de suite dans Échéances.',
    ]);
  });

  it('shows nothing without a unit, with a blank or zero rent, or with an unreadable one', () => {
    const fr = translatorFor('fr');
    expect(firstRentPreview(formOf({}), undefined, today, fr, 'fr')).toBeNull();
    for (const rentText of ['', '  ', '0', 'abc']) expect(firstRentPreview(formOf({ rentText }), unit, today, fr, 'fr')).toBeNull();
  });
});
