/// <reference types="vite/client" />
import { describe, expect, it } from 'vitest';
import { buildCsv, csvCell } from './csv';
import { FOLD_PAIRS, foldMap, foldText } from './fold';
import {
  basisPointsToPercent,
  minorToFieldText,
  parseOptionalAmount,
  percentToBasisPoints,
  withFieldCode,
} from './formValues';
import { ISO_4217_CODES, isIso4217 } from './iso4217';
import { InvalidMoneyError } from './money';
import { fileNameSlug } from './slug';
import foldSource from './fold.ts?raw';
import isoSource from './iso4217.ts?raw';

const BOM = '\uFEFF';

describe('buildCsv', () => {
  it('quotes separators and doubles quotes', () => {
    expect(buildCsv(['a', 'b'], [['x;y', 'say "hi"']])).toBe(BOM + 'a;b\r\n"x;y";"say ""hi"""\r\n');
  });
  it('writes the header alone, or an empty first line', () => {
    expect(buildCsv(['a', 'b'], [])).toBe(BOM + 'a;b\r\n');
    expect(buildCsv([], [['1']])).toBe(BOM + '\r\n1\r\n');
  });
  it('writes exact UTF-8 bytes', () => {
    const bytes = Array.from(new TextEncoder().encode(buildCsv(['é'], [['1']])));
    expect(bytes).toEqual([0xef, 0xbb, 0xbf, 0xc3, 0xa9, 0x0d, 0x0a, 0x31, 0x0d, 0x0a]);
  });
  it('honours another separator', () => {
    expect(buildCsv(['a,b', 'c;d'], [], ',')).toBe(BOM + '"a,b",c;d\r\n');
  });
  it.each([
    ['line\nfeed', '"line\nfeed"'],
    ['carriage\rreturn', '"carriage\rreturn"'], // a CR is quoted too
    ['\r', '"\'\r"'],
    ['plain', 'plain'],
    ['', ''],
  ])('cell %j is written %j', (cell, written) => {
    expect(csvCell(cell)).toBe(written);
  });
  it.each([
    ['=SUM(A1:A2)', "'=SUM(A1:A2)"],
    ['+33 6 12', "'+33 6 12"],
    ['@cmd', "'@cmd"],
    ['\tx', "'\tx"],
    ['-2+3', "'-2+3"],
    ['-', "'-"],
    ['-abc', "'-abc"],
    ['-1500,00', '-1500,00'],
    ['-1\u202f234,56', '-1\u202f234,56'],
    ['-12.5', '-12.5'],
    ['-5 %', '-5 %'],
    ['a=b', 'a=b'],
  ])('formula-like cell %j is written %j', (cell, written) => {
    expect(csvCell(cell)).toBe(written);
  });
  it('quotes a protected cell that also holds the separator', () => {
    expect(buildCsv(['h'], [['=1;2']])).toBe(BOM + 'h\r\n"\'=1;2"\r\n');
  });
});

describe('ISO 4217 list', () => {
  it('holds the 155 codes, unique and in order', () => {
    expect(ISO_4217_CODES).toHaveLength(155);
    expect(new Set(ISO_4217_CODES).size).toBe(155);
    expect(ISO_4217_CODES[0]).toBe('AED');
    expect(ISO_4217_CODES[154]).toBe('ZWG');
    expect([...ISO_4217_CODES].sort()).toEqual([...ISO_4217_CODES]);
  });
  it.each([
    ['XOF', true], ['ZWG', true], ['EUR', true], ['xof', false], ['XAU', false], ['XXX', false], ['UYI', false], ['EUR ', false],
  ])('isIso4217(%j) is %s', (code, member) => {
    expect(isIso4217(code)).toBe(member);
  });
  it('keeps the form the core reads from the source text', () => {
    const text = isoSource;
    const start = text.indexOf('ISO_4217_CODES');
    const end = text.indexOf('];', start);
    expect(start).toBeGreaterThan(-1);
    expect(end).toBeGreaterThan(start);
    const pieces = text.slice(start, end + 1).split("'");
    const quoted = pieces.filter((_, i) => i % 2 === 1);
    expect(quoted).toEqual(ISO_4217_CODES);
  });
});

describe('foldText', () => {
  it.each([
    ['Sèmè-Kpodji', 'seme-kpodji'],
    ['Ɖassa', 'dassa'],
    ['Œuvre', 'oeuvre'],
    ['L’Île', "l'ile"],
    ['Straße', 'strasse'],
    ['Þingvellir', 'thingvellir'],
    ['ŁÓDŹ', 'lodz'],
    ['Cote\u0301 d’Ivoire', "cote d'ivoire"], // a decomposed accent is dropped
    ['Москва 12', 'москва 12'],
    ['ΟΔΟΣ', 'οδοσ'], // each letter lower-cased alone, as the core does
    ['ƶſ', 'ƶſ'],
  ])('%j folds to %j', (text, folded) => {
    expect(foldText(text)).toBe(folded);
  });
  it('reads 283 entries from the table', () => {
    expect(FOLD_PAIRS.split(/\s+/).filter((p) => p !== '')).toHaveLength(283);
    expect(foldMap().size).toBe(283);
    expect(foldMap().get('ß')).toBe('ss');
    expect(foldMap().get('’')).toBe("'");
  });
  it('keeps the form the core reads from the source text', () => {
    const text = foldSource;
    const marker = 'FOLD_PAIRS = `';
    const start = text.indexOf(marker);
    expect(start).toBeGreaterThan(-1);
    const end = text.indexOf('`', start + marker.length);
    expect(text.slice(start + marker.length, end)).toBe(FOLD_PAIRS);
  });
});

describe('fileNameSlug', () => {
  it.each([
    ['Café du Marché, n° 12', 'cafe-du-marche-n-12'],
    ['!!! ---', 'export'],
    ['', 'export'],
    ['Résidence Les Palmiers', 'residence-les-palmiers'],
    ['a'.repeat(70), 'a'.repeat(60)],
    ['a'.repeat(59) + ' b', 'a'.repeat(59) + '-'],
  ])('%j gives %j', (text, slug) => {
    expect(fileNameSlug(text)).toBe(slug);
  });
});

describe('form values', () => {
  it.each([
    [null, 'EUR', ''],
    [undefined, 'EUR', ''],
    [150000, 'XOF', '150000'],
    [123456, 'EUR', '1234.56'],
    [-5, 'EUR', '-0.05'],
    [7, 'JOD', '0.007'],
    [0, 'EUR', '0.00'],
    [Number.MAX_SAFE_INTEGER, 'EUR', '90071992547409.91'],
  ])('minorToFieldText(%s, %s) = %j', (minor, currency, text) => {
    expect(minorToFieldText(minor, currency)).toBe(text);
  });

  it('parses optional amounts', () => {
    expect(parseOptionalAmount('   ', 'EUR')).toBeNull();
    expect(parseOptionalAmount('', 'EUR')).toBeNull();
    expect(parseOptionalAmount('1 234,56', 'EUR')).toBe(123456);
    expect(() => parseOptionalAmount('12.345', 'EUR')).toThrow(InvalidMoneyError);
    // A lone comma before three digits may be a grouped thousand: refused below three decimals.
    expect(() => parseOptionalAmount('12,345', 'EUR')).toThrow('AMBIGUOUS_AMOUNT');
    expect(() => parseOptionalAmount('12,3456', 'EUR')).toThrow('TOO_MANY_DECIMALS');
    expect(parseOptionalAmount('12,345', 'KWD')).toBe(12345);
  });

  it('puts a bare code on a field', () => {
    expect(() => withFieldCode('monthlyRentMinor', () => parseOptionalAmount('12.3456', 'EUR'))).toThrow(
      'INVARIANT:TOO_MANY_DECIMALS:monthlyRentMinor',
    );
    expect(() => withFieldCode('monthlyRentMinor', () => parseOptionalAmount('150,000', 'XOF'))).toThrow(
      'INVARIANT:AMBIGUOUS_AMOUNT:monthlyRentMinor',
    );
    expect(withFieldCode('x', () => 5)).toBe(5);
    const other = new Error('Something else');
    expect(() =>
      withFieldCode('x', () => {
        throw other;
      }),
    ).toThrow(other);
    expect(() =>
      withFieldCode('x', () => {
        throw 'RAW';
      }),
    ).toThrow('RAW');
  });

  it.each([
    ['12,5', 1250],
    ['0,07', 7],
    ['', 0],
    ['18', 1800],
    [' 12 , 5 ', 1250],
    ['1.005', 101],
    ['0,005', 1], // a half goes upwards
    ['0,004', 0],
    ['100', 10000],
  ])('percentToBasisPoints(%j) = %s', (text, bp) => {
    expect(percentToBasisPoints(text)).toBe(bp);
  });
  it.each(['abc', '1e2', '12,5,0', '-', '.'])('percentToBasisPoints(%j) is not a number', (text) => {
    expect(percentToBasisPoints(text)).toBeNaN();
  });
  it.each([
    [1250, '12,5'],
    [1800, '18'],
    [5, '0,05'],
    [0, ''],
    [null, ''],
    [10000, '100'],
    [1234, '12,34'],
  ])('basisPointsToPercent(%s) = %j', (bp, text) => {
    expect(basisPointsToPercent(bp)).toBe(text);
  });
});
