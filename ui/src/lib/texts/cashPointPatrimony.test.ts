import { errorMessage } from '../errors';
import { translate } from '../i18n';
import { cashPointTexts } from './cashPoint';
import { patrimonyTexts } from './patrimony';

describe('cash point, period and patrimony texts', () => {
  it.each([
    ['cash point and period selector', cashPointTexts, 58],
    ['patrimony', patrimonyTexts, 41],
  ] as const)('the %s table has %i keys, the same in both languages', (_name, table, count) => {
    expect(Object.keys(table.fr)).toHaveLength(count);
    expect(Object.keys(table.en)).toEqual(Object.keys(table.fr));
  });

  it.each([
    ['fr', 'INVARIANT:PATRIMONY_NEGATIVE:acquisitionCostMinor', 'Un montant patrimonial ne peut pas être négatif.'],
    ['en', 'INVARIANT:PATRIMONY_DATE_FUTURE:valuationDate', 'This date cannot be later than today.'],
  ])('%s: %s reads as its message', (language, error, message) => {
    expect(errorMessage(error, language)).toBe(message);
  });

  it('fills placeholders', () => {
    expect(translate('fr', 'patrimony.completeness', { filled: 3, total: 5 })).toBe('3/5 renseignés');
    expect(translate('en', 'cashPoint.title', { currency: 'XOF' })).toBe('XOF · daily cash report');
  });
});
