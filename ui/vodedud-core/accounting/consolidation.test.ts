import { describe, expect, it } from 'vitest';
import { money, type RoundingMode } from '../money';
import {
  MissingFxRateError,
  consolidate,
  convertMoney,
  findFxRate,
  fxRateEntries,
  type FxRateEntry,
} from './consolidation';

const rate = (base: string, quote: string, value: number, asOf: string): FxRateEntry => ({ base, quote, rate: value, asOf });

const RATES: FxRateEntry[] = [
  rate('EUR', 'XOF', 655.957, '2024-01-01'),
  rate('XOF', 'EUR', 0.0015, '2024-06-01'),
  rate('USD', 'XOF', 600, '2024-03-01'),
  rate('USD', 'XOF', 610, '2024-05-01'),
  rate('USD', 'XOF', 620, '2024-09-01'),
];

describe('rate lookup', () => {
  it.each([
    ['EUR', 'XOF', '2024-07-01', 655.957, '2024-01-01', false, 'a direct rate beats a later inverse one'],
    ['XOF', 'EUR', '2024-07-01', 0.0015, '2024-06-01', false, 'the direct pair of the other way'],
    ['XOF', 'EUR', '2024-03-01', 1 / 655.957, '2024-01-01', true, 'the inverse before any direct rate'],
    ['USD', 'XOF', '2024-06-30', 610, '2024-05-01', false, 'the latest rate on or before the date'],
    ['USD', 'XOF', '2024-05-01', 610, '2024-05-01', false, 'a rate of the date itself'],
    ['XOF', 'USD', '2024-12-31', 1 / 620, '2024-09-01', true, 'the latest inverse'],
    ['EUR', 'EUR', '2024-02-02', 1, '2024-02-02', false, 'the same currency'],
  ])('%s → %s on %s: %s (%s)', (from, to, date, value, asOf, inverted) => {
    expect(findFxRate(RATES, from, to, date)).toEqual({ rate: value, asOf, inverted });
  });

  it.each([
    ['EUR', 'XOF', '2023-12-31', 'a rate dated after the date is never used'],
    ['GBP', 'XOF', '2024-12-31', 'a pair without any rate'],
    ['USD', 'EUR', '2024-12-31', 'no rate goes through a third currency'],
  ])('%s → %s on %s is missing (%s)', (from, to, date) => {
    let error: unknown;
    try {
      findFxRate(RATES, from, to, date);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(MissingFxRateError);
    expect(error).toMatchObject({ name: 'MissingFxRateError', message: `MISSING_FX_RATE:${from}:${to}:${date}`, from, to, asOf: date });
  });

  it('skips rates that are not positive and finite, and keeps the given order within a date', () => {
    const rates = [
      rate('EUR', 'USD', 0, '2024-05-01'),
      rate('EUR', 'USD', Number.NaN, '2024-05-01'),
      rate('EUR', 'USD', -1, '2024-05-01'),
      rate('EUR', 'USD', Number.POSITIVE_INFINITY, '2024-05-01'),
      rate('EUR', 'USD', 1.08, '2024-04-01'),
      rate('EUR', 'USD', 1.09, '2024-04-01'),
    ];
    expect(findFxRate(rates, 'EUR', 'USD', '2024-06-01')).toEqual({ rate: 1.08, asOf: '2024-04-01', inverted: false });
    expect(() => findFxRate(rates.slice(0, 4), 'EUR', 'USD', '2024-06-01')).toThrow(MissingFxRateError);
  });

  it('refuses invalid codes and dates', () => {
    expect(() => findFxRate(RATES, 'eur', 'XOF', '2024-01-01')).toThrow('INVALID_CURRENCY_CODE');
    expect(() => findFxRate(RATES, 'EUR', 'XOF', '2024-02-30')).toThrow('INVALID_ISO_DATE');
  });

  it('reads the core listing', () => {
    expect(
      fxRateEntries([{ id: 'r1', baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 655.957, asOf: '2024-01-01', source: null }]),
    ).toEqual([{ base: 'EUR', quote: 'XOF', rate: 655.957, asOf: '2024-01-01', source: null }]);
  });
});

describe('conversion', () => {
  it('converts 10.00 EUR to 6,560 XOF (6,559.57 rounded)', () => {
    expect(convertMoney(money(1000, 'EUR'), 'XOF', RATES, '2024-07-01')).toEqual({
      amountMinor: 6560,
      currency: 'XOF',
      rateUsed: 655.957,
      rateAsOf: '2024-01-01',
    });
  });

  const par = [rate('EUR', 'XOF', 1, '2024-01-01'), rate('USD', 'EUR', 0.1, '2024-01-01'), rate('EUR', 'USD', 0.4, '2024-01-02')];

  it.each([
    [25050, 'half_even', 250],
    [25150, 'half_even', 252],
    [25050, 'half_up', 251],
    [25050, 'down', 250],
    [25050, 'up', 251],
    [25049, 'half_even', 250],
    [25051, 'half_even', 251],
    [-25050, 'half_even', -250],
    [-25150, 'half_even', -252],
    [-25050, 'half_up', -251],
    [-25090, 'down', -250],
    [-25010, 'up', -251],
    [0, 'up', 0],
  ] as [number, RoundingMode, number][])('%i EUR cents at par are %s-rounded to %i XOF', (cents, mode, expected) => {
    const converted = convertMoney(money(cents, 'EUR'), 'XOF', par, '2024-02-01', mode);
    expect(converted.amountMinor).toBe(expected);
    expect(Object.is(converted.amountMinor, -0)).toBe(false);
  });

  it.each([
    // 5 cents at 0.1 is exactly half a cent: the rate counts as the decimal it was typed as.
    [5, 0],
    [15, 2],
    [25, 2],
    [26, 3],
  ])('%i USD cents at 0.1 give %i EUR cents', (cents, expected) => {
    expect(convertMoney(money(cents, 'USD'), 'EUR', par, '2024-02-01').amountMinor).toBe(expected);
  });

  it('applies the exact reciprocal of a stored rate', () => {
    const inverse = [rate('EUR', 'USD', 0.4, '2024-01-01')];
    expect(convertMoney(money(1, 'USD'), 'EUR', inverse, '2024-02-01')).toMatchObject({ amountMinor: 2, rateUsed: 2.5 });
    expect(convertMoney(money(3, 'USD'), 'EUR', inverse, '2024-02-01').amountMinor).toBe(8); // 7.5 → 8
    // 655,957 XOF are exactly 1,000.00 EUR at the reciprocal of 655.957.
    const xof = [rate('EUR', 'XOF', 655.957, '2024-01-01')];
    expect(convertMoney(money(655_957, 'XOF'), 'EUR', xof, '2024-02-01').amountMinor).toBe(100_000);
  });

  it('follows the decimals of both currencies', () => {
    const rates = [rate('KWD', 'EUR', 3, '2024-01-01'), rate('EUR', 'JPY', 160.5, '2024-01-01')];
    expect(convertMoney(money(1234, 'KWD'), 'EUR', rates, '2024-02-01').amountMinor).toBe(370); // 1.234 × 3 = 3.702
    expect(convertMoney(money(199, 'EUR'), 'JPY', rates, '2024-02-01').amountMinor).toBe(319); // 1.99 × 160.5 = 319.395
  });

  it('stays exact near the limit of safe integers and refuses what goes beyond', () => {
    const rates = [rate('USD', 'EUR', 0.9, '2024-01-01'), rate('EUR', 'USD', 1.1, '2024-01-01')];
    // 9,007,199,254,740,991 × 0.9 = 8,106,479,329,266,891.9
    expect(convertMoney(money(Number.MAX_SAFE_INTEGER, 'USD'), 'EUR', rates, '2024-02-01').amountMinor).toBe(8_106_479_329_266_892);
    expect(() => convertMoney(money(Number.MAX_SAFE_INTEGER, 'EUR'), 'USD', rates, '2024-02-01')).toThrow('INVALID_MINOR_AMOUNT');
    expect(() => convertMoney({ amountMinor: 1.5, currency: 'USD' }, 'EUR', rates, '2024-02-01')).toThrow('INVALID_MINOR_AMOUNT');
  });

  it('a missing rate stops a single conversion', () => {
    expect(() => convertMoney(money(1, 'GBP'), 'XOF', RATES, '2024-02-01')).toThrow('MISSING_FX_RATE:GBP:XOF:2024-02-01');
  });
});

describe('consolidation', () => {
  it('converts each foreign row at its rate and lists the currencies without one', () => {
    const rows = [
      { currency: 'XOF', revenue: 1000, noi: 500 },
      { currency: 'EUR', revenue: 1000, noi: -150 },
      { currency: 'GBP', revenue: 999, noi: 999 },
    ];
    expect(consolidate(rows, ['revenue', 'noi'], 'XOF', RATES, '2024-07-01')).toEqual({
      reportingCurrency: 'XOF',
      // -1.50 EUR × 655.957 = -983.9355 → -984
      totals: { revenue: 7560, noi: -484 },
      rates: [{ currency: 'EUR', rate: 655.957, rateAsOf: '2024-01-01' }],
      missing: ['GBP'],
    });
  });

  it('uses an inverse rate when only the reversed pair is stored', () => {
    const rows = [{ currency: 'XOF', closing: 655_957 }, { currency: 'EUR', closing: 100 }];
    const result = consolidate(rows, ['closing'], 'EUR', [rate('EUR', 'XOF', 655.957, '2024-01-01')], '2024-12-31');
    expect(result.totals).toEqual({ closing: 100_100 });
    expect(result.rates).toEqual([{ currency: 'XOF', rate: 1 / 655.957, rateAsOf: '2024-01-01' }]);
    expect(result.missing).toEqual([]);
  });

  it('with no EUR rate gives the XOF figures alone and one missing EUR', () => {
    const rows = [{ currency: 'XOF', total: 1234 }, { currency: 'EUR', total: 10 }, { currency: 'EUR', total: 20 }];
    expect(consolidate(rows, ['total'], 'XOF', [], '2024-12-31')).toEqual({
      reportingCurrency: 'XOF',
      totals: { total: 1234 },
      rates: [],
      missing: ['EUR'],
    });
  });

  it('rounds per row and key before adding, and lists a rate once', () => {
    // 0.01 EUR = 6.55957 XOF → 7, twice.
    const rows = [{ currency: 'EUR', a: 1 }, { currency: 'EUR', a: 1 }];
    const result = consolidate(rows, ['a'], 'XOF', RATES, '2024-02-01');
    expect(result.totals).toEqual({ a: 14 });
    expect(result.rates).toHaveLength(1);
  });

  it('starts every key at zero and passes on errors other than a missing rate', () => {
    expect(consolidate([], ['x', 'y'], 'EUR', RATES, '2024-02-01').totals).toEqual({ x: 0, y: 0 });
    expect(() => consolidate([{ currency: 'EUR', x: 0.5 }], ['x'], 'XOF', RATES, '2024-02-01')).toThrow('INVALID_MINOR_AMOUNT');
    expect(() => consolidate([{ currency: 'EUR' }], ['x'], 'XOF', RATES, '2024-02-01')).toThrow('INVALID_MINOR_AMOUNT');
    expect(() => consolidate([{ currency: 'eur', x: 1 }], ['x'], 'XOF', RATES, '2024-02-01')).toThrow('INVALID_CURRENCY_CODE');
    expect(() =>
      consolidate([{ currency: 'XOF', x: Number.MAX_SAFE_INTEGER }, { currency: 'XOF', x: 1 }], ['x'], 'XOF', RATES, '2024-02-01'),
    ).toThrow('INVALID_MINOR_AMOUNT');
  });
});
