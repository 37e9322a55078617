import { costBasis, patrimonyCompleteness, patrimonyFigures, safeRatio } from './patrimony';

describe('patrimonyCompleteness', () => {
  it.each([
    ['nothing', {}, 0, ['acquisitionDate', 'acquisitionCostMinor', 'acquisitionFeesMinor', 'currentValueMinor', 'valuationDate']],
    ['only works', { worksMinor: 500 }, 0, ['acquisitionDate', 'acquisitionCostMinor', 'acquisitionFeesMinor', 'currentValueMinor', 'valuationDate']],
    [
      'everything but works',
      { acquisitionDate: '2020-01-01', acquisitionCostMinor: 1, acquisitionFeesMinor: 2, currentValueMinor: 3, valuationDate: '2024-01-01' },
      5,
      [],
    ],
    [
      'zeros count, null and empty text do not',
      { acquisitionDate: '', acquisitionCostMinor: 0, acquisitionFeesMinor: null, currentValueMinor: 0, valuationDate: '2024-01-01' },
      3,
      ['acquisitionDate', 'acquisitionFeesMinor'],
    ],
  ])('%s', (_name, property, filled, missing) => {
    expect(patrimonyCompleteness(property)).toEqual({ filled, total: 5, missing });
  });
});

describe('costBasis', () => {
  it.each([
    [{ acquisitionCostMinor: 100_000, acquisitionFeesMinor: 8_000, worksMinor: 2_000 }, 110_000],
    [{ acquisitionCostMinor: 100_000 }, 100_000],
    [{ acquisitionCostMinor: 0, acquisitionFeesMinor: null, worksMinor: null }, 0],
    [{ acquisitionFeesMinor: 8_000, worksMinor: 2_000 }, null],
    [{ acquisitionCostMinor: null, worksMinor: 2_000 }, null],
    // Beyond the exact integer range there is no honest answer.
    [{ acquisitionCostMinor: Number.MAX_SAFE_INTEGER, acquisitionFeesMinor: 1 }, null],
    [{ acquisitionCostMinor: Number.MAX_SAFE_INTEGER - 1, acquisitionFeesMinor: 1 }, Number.MAX_SAFE_INTEGER],
  ])('%o gives %s', (property, expected) => {
    expect(costBasis(property)).toBe(expected);
  });
});

describe('safeRatio', () => {
  it.each([
    [1, 4, 0.25],
    [0, 4, 0],
    [-1, 4, -0.25],
    [1, 0, null],
    [1, -4, null],
    [1, null, null],
    [1, undefined, null],
    [1, Number.NaN, null],
    [null, 4, null],
    [Number.NaN, 4, null],
    [Number.POSITIVE_INFINITY, 4, null],
  ])('%s / %s = %s', (numerator, denominator, expected) => {
    expect(safeRatio(numerator, denominator)).toBe(expected);
  });
});

describe('patrimonyFigures', () => {
  it('reads a property record of the command interface', () => {
    const property: { readonly [key: string]: unknown } = { id: 'p1', acquisitionCostMinor: 1_000, currentValueMinor: 2_000 };
    expect(patrimonyFigures(property, 100, 0)).toMatchObject({ costBasisMinor: 1_000, grossYield: 0.1, unrealizedGainMinor: 1_000 });
    expect(patrimonyCompleteness(property).filled).toBe(2);
  });

  it.each([
    [
      'cost basis and value: yield on cost, rate on value',
      { acquisitionCostMinor: 900_000, acquisitionFeesMinor: 60_000, worksMinor: 40_000, currentValueMinor: 1_200_000 },
      85_000, 60_000,
      {
        costBasisMinor: 1_000_000, grossYield: 0.085, grossYieldBasis: 'cost_basis',
        capRate: 0.05, capRateBasis: 'current_value', unrealizedGainMinor: 200_000,
      },
    ],
    [
      'cost 0 is no basis, yet gives a gain',
      { acquisitionCostMinor: 0, currentValueMinor: 100 },
      12, 0,
      {
        costBasisMinor: 0, grossYield: 0.12, grossYieldBasis: 'current_value',
        capRate: 0, capRateBasis: 'current_value', unrealizedGainMinor: 100,
      },
    ],
    [
      'cost 0 and no value: no basis at all',
      { acquisitionCostMinor: 0 },
      12, 0,
      { costBasisMinor: 0, grossYield: null, grossYieldBasis: null, capRate: null, capRateBasis: null, unrealizedGainMinor: null },
    ],
    [
      'fees and works without a cost fall back to the value',
      { acquisitionFeesMinor: 5_000, worksMinor: 1_000, currentValueMinor: 200_000 },
      20_000, 0,
      {
        costBasisMinor: null, grossYield: 0.1, grossYieldBasis: 'current_value',
        capRate: 0, capRateBasis: 'current_value', unrealizedGainMinor: null,
      },
    ],
    [
      'a value of 0 is no basis and gives no gain',
      { acquisitionCostMinor: 400_000, currentValueMinor: 0 },
      40_000, 20_000,
      {
        costBasisMinor: 400_000, grossYield: 0.1, grossYieldBasis: 'cost_basis',
        capRate: 0.05, capRateBasis: 'cost_basis', unrealizedGainMinor: null,
      },
    ],
    [
      'a rent of 0 gives a yield of 0, not unknown',
      { acquisitionCostMinor: 400_000 },
      0, 0,
      { costBasisMinor: 400_000, grossYield: 0, grossYieldBasis: 'cost_basis', capRate: 0, capRateBasis: 'cost_basis', unrealizedGainMinor: null },
    ],
    [
      'a loss is a negative gain',
      { acquisitionCostMinor: 500_000, currentValueMinor: 450_000 },
      0, 0,
      { costBasisMinor: 500_000, grossYield: 0, grossYieldBasis: 'cost_basis', capRate: 0, capRateBasis: 'current_value', unrealizedGainMinor: -50_000 },
    ],
  ])('%s', (_name, property, rent, income, expected) => {
    expect(patrimonyFigures(property, rent, income)).toEqual(expected);
  });
});
