import {
  applyCountryDefaults,
  countryDefaults,
  LETTER_COUNTRIES,
  OHADA_COUNTRIES,
  paperSizeForCountry,
  standardForCountry,
} from './countryDefaults';

describe('country defaults', () => {
  test('the two country tables', () => {
    expect(OHADA_COUNTRIES).toHaveLength(17);
    expect(LETTER_COUNTRIES).toHaveLength(11);
  });

  test.each([
    ['BJ', 'SYSCOHADA', 'a4'],
    ['td', 'SYSCOHADA', 'a4'],
    ['FR', 'PCG', 'a4'],
    ['fr', 'PCG', 'a4'],
    ['US', 'IFRS', 'letter'],
    ['ve', 'IFRS', 'letter'],
    ['GB', 'IFRS', 'a4'],
    ['', 'IFRS', 'a4'],
  ])('%j gives %s on %s', (code, standard, paper) => {
    expect(standardForCountry(code)).toBe(standard);
    expect(paperSizeForCountry(code)).toBe(paper);
  });

  test.each([
    [{ countryCode: 'FR', currency: 'EUR', timeZone: 'Europe/Paris' }, { currency: 'EUR', accountingStandard: 'PCG', paperSize: 'a4', timeZone: 'Europe/Paris' }],
    // A currency outside the ISO list, or none, proposes nothing; an empty zone neither.
    [{ countryCode: 'XK', currency: 'ZZZ', timeZone: '' }, { currency: null, accountingStandard: 'IFRS', paperSize: 'a4', timeZone: null }],
    [{ countryCode: 'AQ', currency: null, timeZone: null }, { currency: null, accountingStandard: 'IFRS', paperSize: 'a4', timeZone: null }],
    [{ countryCode: 'CA', currency: 'CAD' }, { currency: 'CAD', accountingStandard: 'IFRS', paperSize: 'letter', timeZone: null }],
  ])('countryDefaults(%j)', (input, expected) => {
    expect(countryDefaults(input)).toEqual(expected);
  });
});

describe('applyCountryDefaults', () => {
  const benin = { currency: 'XOF', accountingStandard: 'SYSCOHADA', paperSize: 'a4', timeZone: 'Africa/Porto-Novo' };

  test.each([
    ['untouched form, France', countryDefaults({ countryCode: 'FR', currency: 'EUR', timeZone: 'Europe/Paris' }), [],
      { currency: 'EUR', accountingStandard: 'PCG', paperSize: 'a4', timeZone: 'Europe/Paris' }, ['currency', 'accountingStandard', 'timeZone']],
    ['paper chosen by hand, United States', countryDefaults({ countryCode: 'US', currency: 'USD', timeZone: 'America/New_York' }), ['paperSize'],
      { currency: 'USD', accountingStandard: 'IFRS', paperSize: 'a4', timeZone: 'America/New_York' }, ['currency', 'accountingStandard', 'timeZone']],
    ['unknown currency and zone stay', countryDefaults({ countryCode: 'TG', currency: 'ZZZ', timeZone: null }), [],
      benin, []],
    ['everything chosen by hand', countryDefaults({ countryCode: 'FR', currency: 'EUR', timeZone: 'Europe/Paris' }), ['currency', 'accountingStandard', 'timeZone', 'paperSize'],
      benin, []],
  ])('%s', (_what, defaults, manual, next, changed) => {
    const before = { ...benin };
    const result = applyCountryDefaults(before, defaults, manual);
    expect(result).toEqual({ next, changed });
    expect(before).toEqual(benin);
  });

  test('only the fields asked for are taken', () => {
    const defaults = countryDefaults({ countryCode: 'FR', currency: 'EUR', timeZone: 'Europe/Paris' });
    expect(applyCountryDefaults(benin, defaults, new Set(), ['currency'])).toEqual({ next: { ...benin, currency: 'EUR' }, changed: ['currency'] });
  });
});
