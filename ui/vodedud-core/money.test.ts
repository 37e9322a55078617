import { describe, expect, it } from 'vitest';
import {
  applyBasisPoints,
  currencyDecimals,
  exactFixed,
  InvalidMoneyError,
  money,
  normalizeAmountText,
  parseMoney,
  roundNumber,
  toMajorUnits,
  type RoundingMode,
} from './money';

function codeOf(action: () => unknown): string {
  try {
    action();
  } catch (err) {
    expect(err).toBeInstanceOf(InvalidMoneyError);
    expect((err as Error).name).toBe('InvalidMoneyError');
    return (err as Error).message;
  }
  return 'no error';
}

describe('currencyDecimals', () => {
  it.each([
    ['XOF', 0], ['xof', 0], ['JPY', 0], ['UYI', 0], ['KWD', 3], ['tnd', 3], ['EUR', 2], ['QQQ', 2],
  ])('%s has %i decimals', (code, d) => {
    expect(currencyDecimals(code)).toBe(d);
  });
});

describe('money', () => {
  it('builds a value from a safe integer', () => {
    expect(money(150000, 'XOF')).toEqual({ amountMinor: 150000, currency: 'XOF' });
    expect(money(-Number.MAX_SAFE_INTEGER, 'EUR').amountMinor).toBe(-Number.MAX_SAFE_INTEGER);
  });
  it.each([
    [1.5, 'EUR', 'INVALID_MINOR_AMOUNT'],
    [2 ** 53, 'EUR', 'INVALID_MINOR_AMOUNT'],
    [Number.NaN, 'EUR', 'INVALID_MINOR_AMOUNT'],
    [5, 'eur', 'INVALID_CURRENCY_CODE'],
    [1.5, 'EURO', 'INVALID_CURRENCY_CODE'], // the currency is checked first
  ])('money(%s, %s) throws %s', (amount, currency, code) => {
    expect(codeOf(() => money(amount, currency))).toBe(code);
  });
});

describe('normalizeAmountText', () => {
  it.each([
    ['1 234,56', '1234.56'],
    ['1\u202f234,56', '1234.56'],
    ['1\u00a0234,56', '1234.56'],
    ['1.234,56', '1234.56'],
    ['1,234.56', '1234.56'],
    ['1,234,567', '1234567'], // a repeated comma is grouping
    ['12,5', '12.5'],
    ['1234,567', '1234.567'],
    ['1.000', '1.000'], // a single point is decimal
    ["1'234.50", '1234.50'],
    // A lone comma is always the decimal separator, never grouping.
    ['1,234', '1.234'],
    ['0,123', '0.123'],
    ['12,345', '12.345'],
    ['1 234 567', '1234567'],
    ['1.234.567,5', '1234567.5'],
    // Irregular groups are no amount: the text comes back as typed.
    ['12,5,3', '12,5,3'],
    ['120 000 0', '120 000 0'],
    ['1,50,000', '1,50,000'],
    ['1 234,5 6', '1 234,5 6'],
  ])('%j reads as %j', (typed, read) => {
    expect(normalizeAmountText(typed)).toBe(read);
  });
});

describe('parseMoney of texts', () => {
  it.each([
    ['1 500', 'XOF', 1500],
    ['12,5', 'EUR', 1250],
    ['12.3400', 'EUR', 1234],
    ['12.', 'EUR', 1200],
    ['-0,5', 'EUR', -50],
    ['1 234,56', 'EUR', 123456],
    ['1,234.56', 'USD', 123456],
    ['1,234', 'KWD', 1234], // 1.234 KWD, the comma being decimal
    ['0,123', 'KWD', 123],
    ['9007199254740991', 'XOF', 9007199254740991],
    ['0', 'EUR', 0],
    ['-0', 'EUR', 0],
    ['1 234 567', 'XOF', 1234567],
    ['1\u00a0234\u202f567', 'XOF', 1234567],
    ["1'234'567", 'XOF', 1234567],
    ['1,234,567.5', 'USD', 123456750],
    ['1.234.567,50', 'EUR', 123456750],
    ['- 1 500', 'XOF', -1500],
    [' 12 500 ', 'XOF', 12500],
  ])('%j in %s is %i', (text, currency, minor) => {
    const m = parseMoney(text, currency);
    expect(m).toEqual({ amountMinor: minor, currency });
    expect(Object.is(m.amountMinor, -0)).toBe(false);
  });

  it.each([
    ['12.3456', 'EUR', 'TOO_MANY_DECIMALS'],
    ['12,3456', 'EUR', 'TOO_MANY_DECIMALS'], // decimal comma, four decimals
    ['1 234,5678', 'EUR', 'TOO_MANY_DECIMALS'], // blanks group, the comma is decimal
    ['1.234,567', 'EUR', 'TOO_MANY_DECIMALS'],
    ['0,5', 'XOF', 'TOO_MANY_DECIMALS'],
    ['abc', 'EUR', 'INVALID_MONEY_AMOUNT'],
    ['+5', 'EUR', 'INVALID_MONEY_AMOUNT'],
    ['', 'EUR', 'INVALID_MONEY_AMOUNT'],
    ['.5', 'EUR', 'INVALID_MONEY_AMOUNT'],
    ['1e3', 'EUR', 'INVALID_MONEY_AMOUNT'],
    ['-', 'EUR', 'INVALID_MONEY_AMOUNT'],
    ['9007199254740992', 'XOF', 'AMOUNT_OUT_OF_RANGE'],
    ['90071992547409.92', 'EUR', 'AMOUNT_OUT_OF_RANGE'],
    ['5', 'eur', 'INVALID_CURRENCY_CODE'],
    ['abc', 'eur', 'INVALID_CURRENCY_CODE'], // currency before amount
    // A group separator stands only between groups of exactly three digits, after one to three.
    ['12,5,3', 'XOF', 'INVALID_MONEY_AMOUNT'],
    ['100,000,0', 'XOF', 'INVALID_MONEY_AMOUNT'],
    ['120 000 0', 'XOF', 'INVALID_MONEY_AMOUNT'],
    ['1,2,3', 'XOF', 'INVALID_MONEY_AMOUNT'],
    ['1,50,000', 'XOF', 'INVALID_MONEY_AMOUNT'],
    ['1 50 000', 'XOF', 'INVALID_MONEY_AMOUNT'],
    ["1'50'000", 'XOF', 'INVALID_MONEY_AMOUNT'],
    ['1234 567', 'XOF', 'INVALID_MONEY_AMOUNT'], // a first group of four digits
    ['1  234', 'XOF', 'INVALID_MONEY_AMOUNT'], // two blanks make an empty group
    ['12,34.5', 'USD', 'INVALID_MONEY_AMOUNT'],
    ['12.34,5', 'EUR', 'INVALID_MONEY_AMOUNT'],
    ['1.234.567', 'XOF', 'INVALID_MONEY_AMOUNT'], // several points, no comma
    ['1 234,5 6', 'EUR', 'INVALID_MONEY_AMOUNT'], // a blank among the decimals
  ])('%j in %s throws %s', (text, currency, code) => {
    expect(codeOf(() => parseMoney(text, currency))).toBe(code);
  });
});

// One comma or point followed by exactly three digits reads either as decimals or as a grouped
// thousand; below three decimals it is refused rather than guessed.
describe('parseMoney of a lone separator before three digits', () => {
  it.each([
    ['150,000', 'XOF', 'AMBIGUOUS_AMOUNT'],
    ['150.000', 'XOF', 'AMBIGUOUS_AMOUNT'],
    ['1,000', 'EUR', 'AMBIGUOUS_AMOUNT'],
    ['1.000', 'EUR', 'AMBIGUOUS_AMOUNT'],
    ['12,345', 'EUR', 'AMBIGUOUS_AMOUNT'],
    ['12.345', 'EUR', 'AMBIGUOUS_AMOUNT'],
    ['-150,000', 'XOF', 'AMBIGUOUS_AMOUNT'],
    ['0,123', 'EUR', 'AMBIGUOUS_AMOUNT'],
    ['1 500,000', 'XOF', 'AMBIGUOUS_AMOUNT'],
    [' 150,000 ', 'XAF', 'AMBIGUOUS_AMOUNT'],
    ['150,000', 'KWD', 150000], // three decimals: the comma is decimal
    ['1,234', 'KWD', 1234],
    ['1.234', 'TND', 1234],
    ['150 000', 'XOF', 150000],
    ['150000', 'XOF', 150000],
    ['150,000.00', 'USD', 15000000], // both separators: the last one is decimal
    ['150.000,00', 'EUR', 15000000],
    ['1,500,000', 'XOF', 1500000], // a repeated comma is grouping
    ['12,50', 'EUR', 1250],
    ['1 500,25', 'EUR', 150025],
    ['12,5000', 'EUR', 1250], // four digits after the separator: decimal
    ['150,0000', 'XOF', 150],
  ] as [string, string, string | number][])('%j in %s gives %s', (text, currency, expected) => {
    if (typeof expected === 'string') expect(codeOf(() => parseMoney(text, currency))).toBe(expected);
    else expect(parseMoney(text, currency)).toEqual({ amountMinor: expected, currency });
  });

  it('leaves numbers alone', () => {
    expect(parseMoney(150.0, 'XOF').amountMinor).toBe(150);
    expect(parseMoney(1.5, 'EUR').amountMinor).toBe(150);
  });
});

describe('parseMoney of numbers', () => {
  it.each([
    [12.5, 'XOF', 13],
    [-12.5, 'XOF', -13],
    [0.1, 'EUR', 10],
    [1.005, 'EUR', 100], // the double nearest 1.005 lies below the tie
    [2.675, 'EUR', 267],
    [1234.5, 'EUR', 123450],
    [0.0005, 'KWD', 1],
  ])('%s in %s is %i', (value, currency, minor) => {
    expect(parseMoney(value, currency).amountMinor).toBe(minor);
  });

  it.each([
    [Number.NaN, 'INVALID_MONEY_AMOUNT'],
    [Number.POSITIVE_INFINITY, 'INVALID_MONEY_AMOUNT'],
    [1e21, 'INVALID_MONEY_AMOUNT'],
    [1e20, 'AMOUNT_OUT_OF_RANGE'],
  ])('%s throws %s', (value, code) => {
    expect(codeOf(() => parseMoney(value, 'EUR'))).toBe(code);
  });

  it('writes doubles exactly', () => {
    expect(exactFixed(1.005, 2)).toBe('1.00');
    expect(exactFixed(-0.5, 0)).toBe('-1');
    expect(exactFixed(-0, 2)).toBe('0.00');
    expect(exactFixed(-0.001, 2)).toBe('-0.00');
    expect(exactFixed(5e-324, 2)).toBe('0.00');
    expect(exactFixed(123456789.125, 2)).toBe('123456789.13');
  });
});

describe('toMajorUnits', () => {
  it('divides by the currency scale', () => {
    expect(toMajorUnits(money(123456, 'EUR'))).toBe(1234.56);
    expect(toMajorUnits(money(1234, 'JOD'))).toBe(1.234);
    expect(toMajorUnits(money(1500, 'XOF'))).toBe(1500);
  });
});

describe('roundNumber', () => {
  const cases: [number, RoundingMode, number][] = [
    [-2.5, 'half_even', -2],
    [-2.5, 'half_up', -3],
    [-2.5, 'down', -2],
    [-2.5, 'up', -3],
    [2.5, 'half_even', 2],
    [3.5, 'half_even', 4],
    [2.5 + 1e-10, 'half_even', 2],
    [2.5 + 1e-8, 'half_even', 3],
    [2.5, 'half_up', 3],
    [2.4, 'half_up', 2],
    [0.49999999999999994, 'half_up', 0],
    [2.1, 'up', 3],
    [-2.9, 'down', -2],
    [-0.4, 'half_even', 0],
    [7, 'up', 7],
  ];
  it.each(cases)('%s with %s gives %s', (value, mode, result) => {
    const r = roundNumber(value, mode);
    expect(r).toBe(result);
    expect(Object.is(r, -0)).toBe(false);
  });
  it('uses half_even by default and refuses non-finite values', () => {
    expect(roundNumber(0.5)).toBe(0);
    expect(codeOf(() => roundNumber(Number.NaN))).toBe('NON_FINITE_VALUE');
    expect(codeOf(() => roundNumber(Number.NEGATIVE_INFINITY, 'down'))).toBe('NON_FINITE_VALUE');
  });
});

describe('applyBasisPoints', () => {
  it.each([
    [12345, 'XOF', 500, 'half_even', 617],
    [25, 'XOF', 2000, 'half_even', 5],
    [15, 'XOF', 5000, 'half_even', 8],
    [25, 'XOF', 5000, 'half_even', 12],
    [25, 'XOF', 5000, 'half_up', 13],
    [-25, 'XOF', 5000, 'half_even', -12],
    [-15, 'XOF', 5000, 'half_even', -8],
    [-25, 'XOF', 5000, 'half_up', -13],
    [1, 'EUR', 1, 'up', 1],
    [-1, 'EUR', 1, 'up', -1],
    [9999, 'EUR', 1, 'down', 0],
    [Number.MAX_SAFE_INTEGER, 'EUR', 10000, 'half_even', Number.MAX_SAFE_INTEGER],
  ] as [number, string, number, RoundingMode, number][])('%i %s at %i bp (%s) is %i', (amount, cur, bp, mode, result) => {
    expect(applyBasisPoints(money(amount, cur), bp, mode)).toEqual({ amountMinor: result, currency: cur });
  });

  it.each([
    [1_000_001, 'INVALID_BASIS_POINTS'],
    [1.5, 'INVALID_BASIS_POINTS'],
    [-1, 'INVALID_BASIS_POINTS'],
  ])('%s bp throws %s', (bp, code) => {
    expect(codeOf(() => applyBasisPoints(money(100, 'EUR'), bp))).toBe(code);
  });

  it('refuses a result beyond the safe range', () => {
    expect(codeOf(() => applyBasisPoints(money(Number.MAX_SAFE_INTEGER, 'EUR'), 20000))).toBe('INVALID_MINOR_AMOUNT');
  });
});

// Where the decimal mark is a point, a comma before exactly three digits groups the thousands;
// where it is a comma, the same text stays refused.
describe('parseMoney in the user\u2019s language', () => {
  it.each([
    ['1,901', 'XOF', 'en', 1901],
    ['1,901', 'EUR', 'en', 190100],
    ['150,000', 'XOF', 'en', 150000],
    ['-150,000', 'XOF', 'en', -150000],
    ['1 500,000', 'XOF', 'en', 1500000],
    ['1,234', 'KWD', 'en', 1234000],
    ['1,901.50', 'EUR', 'en', 190150],
    ['12,50', 'EUR', 'en', 1250],
    ['1234,567', 'XOF', 'en', 'TOO_MANY_DECIMALS'],
    ['1.000', 'EUR', 'en', 'AMBIGUOUS_AMOUNT'],
    ['1,901', 'XOF', 'fr', 'AMBIGUOUS_AMOUNT'],
    ['1,901', 'XOF', undefined, 'AMBIGUOUS_AMOUNT'],
    ['1,234', 'KWD', 'fr', 1234],
  ] as [string, string, string | undefined, string | number][])('%j in %s (%s) gives %s', (text, currency, language, expected) => {
    if (typeof expected === 'string') expect(codeOf(() => parseMoney(text, currency, language))).toBe(expected);
    else expect(parseMoney(text, currency, language)).toEqual({ amountMinor: expected, currency });
  });
});
