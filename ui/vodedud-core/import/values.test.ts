import { describe, expect, it } from 'vitest';
import { normalizeKey, parseDelimitedText, detectDelimiter } from './text';
import {
  isEmailAddress,
  matchOption,
  normalizeCurrency,
  parseAmountText,
  parseImportDate,
  parseNumericAmount,
  type NumberFormat,
} from './values';
import { paymentMethodOptions, propertyTypeOptions } from './columns';

const ok = (amountMinor: number) => ({ ok: true, amountMinor });
const no = (code: string) => ({ ok: false, code });

describe('parseAmountText', () => {
  it.each<[string, string, NumberFormat, object]>([
    ['150 000', 'XOF', 'fr', ok(150000)],
    ['150\u202f000', 'XOF', 'fr', ok(150000)],
    ['150.000', 'XOF', 'fr', ok(150000)], // the other mark groups thousands
    ['150,000', 'XOF', 'en', ok(150000)],
    ['150,000', 'XOF', 'fr', no('AMBIGUOUS_AMOUNT')], // the format's own decimal mark is never grouping
    ['150.000', 'XOF', 'en', no('AMBIGUOUS_AMOUNT')],
    ['12,500', 'EUR', 'fr', no('AMBIGUOUS_AMOUNT')],
    ['150,000 FCFA', 'XOF', 'fr', no('AMBIGUOUS_AMOUNT')],
    ['150000 FCFA', 'XOF', 'fr', ok(150000)],
    ['Fr. 2 500', 'XOF', 'fr', ok(2500)],
    ['1.5', 'XOF', 'fr', no('TOO_MANY_DECIMALS')],
    ['1,5', 'XOF', 'fr', no('TOO_MANY_DECIMALS')],
    ['1.000,00', 'XOF', 'fr', ok(1000)],
    ['1 234,56', 'EUR', 'fr', ok(123456)],
    ['12,5', 'EUR', 'fr', ok(1250)],
    ['12,50 €', 'EUR', 'fr', ok(1250)],
    ['1,234.56', 'EUR', 'en', ok(123456)],
    ['1,234.56', 'EUR', 'fr', ok(123456)], // both marks: the last one is decimal
    ["1'234.50", 'EUR', 'en', ok(123450)],
    ['1 234 567,891', 'EUR', 'fr', no('TOO_MANY_DECIMALS')],
    ['1.234.567', 'XOF', 'fr', ok(1234567)],
    ['1,5000', 'EUR', 'fr', ok(150)], // surplus zeros are cut
    ['(1 500)', 'EUR', 'fr', ok(-150000)],
    ['-(5)', 'EUR', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['-1 500', 'XOF', 'fr', ok(-1500)],
    ['+1 500', 'XOF', 'fr', ok(1500)],
    ['(-0)', 'XOF', 'fr', ok(0)],
    ['1,500', 'KWD', 'fr', ok(1500)],
    ['1,500', 'KWD', 'en', ok(1500000)],
    ['1.500', 'KWD', 'en', ok(1500)],
    ['1.23.456', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['1,234,567', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')], // the decimal mark twice
    ['1.234,5.6', 'EUR', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['12.34,56', 'EUR', 'fr', no('INVALID_MONEY_AMOUNT')], // grouping marks stand between threes
    ['150 000,000', 'XOF', 'fr', ok(150000)], // blanks group the thousands, so the comma is decimal
    ['1 234,567', 'EUR', 'fr', no('TOO_MANY_DECIMALS')],
    ['', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['FCFA', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    // Currency words and symbols before or after the figure; a letter between digits is refused.
    ['12 abc 3', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['1O0 000', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['1 0l0', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['150 000 FCFA 2', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['1 234€56', 'EUR', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['€ 1 234,56', 'EUR', 'fr', ok(123456)],
    ['EUR 12,50', 'EUR', 'fr', ok(1250)],
    ['100 000 F CFA', 'XOF', 'fr', ok(100000)],
    ['XOF 100 000 FCFA', 'XOF', 'fr', ok(100000)],
    ['12#3', 'XOF', 'fr', no('INVALID_MONEY_AMOUNT')],
    ['9 007 199 254 740 991', 'XOF', 'fr', ok(Number.MAX_SAFE_INTEGER)],
    ['9 007 199 254 740 992', 'XOF', 'fr', no('AMOUNT_OUT_OF_RANGE')],
    ['90 071 992 547 409,92', 'EUR', 'fr', no('AMOUNT_OUT_OF_RANGE')],
  ])('%s in %s (%s)', (text, currency, format, expected) => {
    expect(parseAmountText(text, currency, format)).toEqual(expected);
  });
});

describe('parseNumericAmount', () => {
  it.each<[string, string, object]>([
    ['150000', 'XOF', ok(150000)],
    ['1234.5', 'EUR', ok(123450)],
    ['-0.1', 'EUR', ok(-10)],
    ['1.500', 'KWD', ok(1500)],
    ['150.5', 'XOF', no('TOO_MANY_DECIMALS')],
    ['150.000', 'XOF', ok(150)], // a workbook number is never grouped
    ['1,5', 'EUR', no('INVALID_AMOUNT')],
    ['1e5', 'EUR', no('INVALID_AMOUNT')],
    ['90071992547409.92', 'EUR', no('AMOUNT_OUT_OF_RANGE')],
  ])('%s in %s', (text, currency, expected) => {
    expect(parseNumericAmount(text, currency)).toEqual(expected);
  });
});

describe('parseImportDate', () => {
  it.each<[string, 'fr' | 'en' | 'iso', string | null, boolean?]>([
    ['05/07/26', 'fr', '2026-07-05', true],
    ['05/07/26', 'iso', '2026-07-05', true],
    ['05/07/26', 'en', '2026-05-07', true],
    ['05/07/29', 'fr', '2029-07-05', true],
    ['05/07/30', 'fr', '1930-07-05', true],
    ['01/01/00', 'fr', '2000-01-01', true],
    ['13/05/2026', 'en', '2026-05-13'],
    ['05/13/2026', 'fr', '2026-05-13'],
    ['5.7.2026', 'fr', '2026-07-05'],
    ['2026/7/5', 'en', '2026-07-05'],
    ['2026.07.05', 'fr', '2026-07-05'],
    ['2026-09-05', 'en', '2026-09-05'],
    ['2026-09-05T10:30:00Z', 'fr', '2026-09-05'],
    ['2026-09-05 10:30:00.123+01:00', 'fr', '2026-09-05'],
    ['05/09/2026 2:30 PM', 'fr', '2026-09-05'],
    ['05/09/2026 14:30', 'en', '2026-05-09'],
    ['29/02/2024', 'fr', '2024-02-29'],
    ['29/02/2026', 'fr', null],
    ['31/02/2026', 'fr', null],
    ['2026-02-30', 'iso', null],
    ['45000', 'fr', null], // spreadsheet serials are not dates
    ['01/01/1899', 'fr', null],
    ['01/01/2201', 'fr', null],
    ['13/13/2026', 'fr', null],
    ['05/07/026', 'fr', null],
    ['10:30', 'fr', null],
    ['', 'fr', null],
  ])('%s (%s)', (text, format, date, twoDigitYear = false) => {
    expect(parseImportDate(text, format)).toEqual(date === null ? null : { date, twoDigitYear });
  });
});

describe('detectDelimiter and parseDelimitedText', () => {
  it.each([
    ['Nom;Prénom,Ville\n', ';'],
    ['a,b,c\n', ','],
    ['a\tb\tc;d\n', '\t'],
    ['"a;b;c",d\n', ','], // quoted delimiters do not count
    ['\n  \n\uFEFFx,y', ','],
    ['plain', ';'],
    ['', ';'],
  ])('%j is delimited by %j', (text, delimiter) => {
    expect(detectDelimiter(text)).toBe(delimiter);
  });

  it('keeps quoted line breaks and the file line numbers, drops blank records', () => {
    const text =
      '\uFEFFNom;Note;Ville\r\n' +
      'Adjo;"deux\r\nlignes";Cotonou\r\n' +
      'Koffi;"dit ""Ko""";Lomé\r\n' +
      '\r\n' +
      ';;\r\n' +
      ' Zinsou ;x;Porto-Novo;en trop\n' +
      'Awa\r' +
      'Last;"open\nquote';
    expect(parseDelimitedText(text, 'auto')).toEqual({
      delimiter: ';',
      headers: ['Nom', 'Note', 'Ville'],
      rows: [
        ['Adjo', 'deux\r\nlignes', 'Cotonou'],
        ['Koffi', 'dit "Ko"', 'Lomé'],
        ['Zinsou', 'x', 'Porto-Novo'],
        ['Awa', '', ''],
        ['Last', 'open\nquote', ''],
      ],
      lines: [2, 4, 7, 8, 9],
    });
  });

  it('reads a given delimiter, and gives an empty table for a blank text', () => {
    expect(parseDelimitedText('a;b\tc\n1;2\t3', '\t').rows).toEqual([['1;2', '3']]);
    expect(parseDelimitedText(' \r\n\r\n', 'auto')).toEqual({ delimiter: ';', headers: [], rows: [], lines: [] });
  });
});

describe('normalizeKey', () => {
  it.each([
    ['Dépôt de garantie', 'depot_de_garantie'],
    ['N° de reçu d’origine', 'n_de_recu_d_origine'],
    ['Surface (m²)', 'surface_m'],
    ["  Type d'unité ", 'type_d_unite'],
    ['E-MAIL', 'e_mail'],
    ['Nº', 'n'],
    ['---', ''],
  ])('%s', (text, key) => {
    expect(normalizeKey(text)).toBe(key);
  });
});

describe('isEmailAddress', () => {
  it.each([
    [' a.b@exemple.bj ', true],
    ['a@b.c', true],
    ['a@b', false],
    ['a b@c.d', false],
    ['a@@b.c', false],
    ['@b.c', false],
  ])('%j is %s', (text, expected) => {
    expect(isEmailAddress(text)).toBe(expected);
  });
});

describe('matchOption', () => {
  it.each([
    ['Mobile Money', paymentMethodOptions, 'mobile_money'],
    ['MoMo', paymentMethodOptions, 'mobile_money'],
    ['especes', paymentMethodOptions, 'cash'],
    ['Bank transfer', paymentMethodOptions, 'bank_transfer'],
    ['bank_transfer', paymentMethodOptions, 'bank_transfer'],
    ['Immeuble d\'habitation', propertyTypeOptions, 'apartment_building'],
    ['magasin', propertyTypeOptions, 'shop'], // an alias comes before a later label
    ['Entrepôt / magasin', propertyTypeOptions, 'warehouse'],
    ['', paymentMethodOptions, null],
    ['bitcoin', paymentMethodOptions, null],
  ])('%j', (text, options, expected) => {
    expect(matchOption(options, text)).toBe(expected);
  });
});

describe('normalizeCurrency', () => {
  it.each([
    ['FCFA', 'BJ', 'XOF'],
    ['f cfa', 'sn', 'XOF'],
    ['Francs CFA', 'CM', 'XAF'],
    ['F.CFA', 'GA', 'XAF'],
    ['FCFA', 'FR', null],
    [' eur ', 'FR', 'EUR'],
    ['€', 'BJ', 'EUR'],
    ['Euros', 'BJ', 'EUR'],
    ['CA$', 'CA', 'CAD'],
    ['XXX', 'BJ', null],
    ['dollar', 'US', null],
  ])('%j in %s', (text, country, expected) => {
    expect(normalizeCurrency(text, country)).toBe(expected);
  });
});
