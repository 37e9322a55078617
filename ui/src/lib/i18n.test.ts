import { describe, expect, it } from 'vitest';
import { money } from '../../vodedud-core/money';
import {
  formatDate,
  formatMoney,
  formatNumber,
  formatPercent,
  hasTranslation,
  mergeTextTables,
  pluralKey,
  textTable,
  translate,
  translateCount,
  translatorFor,
  type FormatMoneyOptions,
} from './i18n';
import { baseTexts, commonTexts, formTexts, partialTextTables } from './texts';

const NNBSP = '\u202f';
const NBSP = '\u00a0';

describe('text tables', () => {
  it.each([
    ['base', baseTexts, 120],
    ['common', commonTexts, 7],
    ['forms and fields', formTexts, 113],
  ] as const)('the %s table has %i keys, the same in both languages', (_name, table, count) => {
    expect(Object.keys(table.fr)).toHaveLength(count);
    expect(Object.keys(table.en).sort()).toEqual(Object.keys(table.fr).sort());
    for (const key of Object.keys(table.fr)) {
      expect(table.fr[key], key).not.toBe('');
      expect(table.en[key], key).not.toBe('');
    }
  });
  it('defines no key in two tables', () => {
    const seen = new Map<string, number>();
    partialTextTables.forEach((table, index) => {
      for (const key of Object.keys(table.fr)) {
        expect(seen.has(key), `${key} in tables ${seen.get(key)} and ${index}`).toBe(false);
        seen.set(key, index);
      }
    });
  });
  it('uses the same placeholders in both languages', () => {
    const names = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
    for (const [key, fr] of textTable.fr) expect(names(textTable.en.get(key)!), key).toEqual(names(fr));
  });
  it('merges later tables over earlier ones', () => {
    const merged = mergeTextTables([
      { fr: { a: '1', b: '2' }, en: { a: 'one', b: 'two' } },
      { fr: { b: 'deux' }, en: { b: 'TWO' } },
    ]);
    expect(merged.fr.get('b')).toBe('deux');
    expect(merged.en.get('a')).toBe('one');
  });
  it('writes real words', () => {
    expect(translate('fr', 'cashflow.financing')).toBe('Financement');
  });
});

describe('translate', () => {
  it('looks a key up in the language, then in French, then gives the key', () => {
    expect(translate('en', 'nav.payments')).toBe('Receipts');
    expect(translate('fr', 'nav.payments')).toBe('Encaissements');
    expect(translate('en', 'no.such.key')).toBe('no.such.key');
    expect(translate('en', 'no.{such}.key', { such: 'x' })).toBe('no.x.key');
    expect(translate('en', 'constructor')).toBe('constructor');
  });
  it('fills placeholders and keeps the missing ones', () => {
    expect(translate('en', 'doc.generated')).toBe('Document saved: {path}');
    expect(translate('en', 'doc.generated', { path: 0 })).toBe('Document saved: 0');
    expect(translate('en', 'doc.generated', { path: null })).toBe('Document saved: {path}');
    expect(translate('fr', 'doc.reprinted', { number: 'R-7', path: '/a{number}' })).toBe(
      'Réimpression enregistrée (même numéro R-7) : /a{number}',
    );
    expect(translate('en', '{a} and {a}', { a: 'x' })).toBe('x and x');
  });
  it('answers hasTranslation from the French dictionary', () => {
    expect(hasTranslation('status.paid')).toBe(true);
    expect(hasTranslation('status.paid.detail')).toBe(false);
    expect(hasTranslation('toString')).toBe(false);
  });
  it('builds translators and plural keys', () => {
    const t = translatorFor('en');
    expect(t('common.yes')).toBe('Yes');
    expect(pluralKey('list.count', 1)).toBe('list.count.one');
    expect(pluralKey('list.count', 0)).toBe('list.count.other');
    expect(pluralKey('list.count', 2)).toBe('list.count.other');
    expect(translateCount('en', 'list.count', 3)).toBe('3 rows');
    expect(translateCount('fr', 'list.count', 1)).toBe('1 ligne');
  });
});

describe('formatDate', () => {
  it.each([
    ['fr', '2026-12-31', '31/12/2026'],
    ['en', '2026-12-31', '2026-12-31'],
    ['fr', '2026-03-07', '07/03/2026'],
  ])('%s %s is %s', (lang, date, shown) => {
    expect(formatDate(lang, date)).toBe(shown);
  });
});

describe('formatNumber', () => {
  it.each([
    ['fr', 1234567, `1${NNBSP}234${NNBSP}567`],
    ['en', 1234567, '1,234,567'],
    ['fr', 1234.5678, `1${NNBSP}234,568`],
    ['en', 0.5, '0.5'],
    ['fr', 12, '12'],
    ['fr', -0, '0'],
    ['en', -1234, '-1,234'],
  ])('%s %s is %j', (lang, value, shown) => {
    expect(formatNumber(lang, value)).toBe(shown);
  });
});

describe('formatPercent', () => {
  it.each([
    ['fr', 0.125, undefined, `12,5${NBSP}%`],
    ['en', 0.125, undefined, '12.5%'],
    ['en', 1.5, 0, '150%'],
    ['fr', null, undefined, '—'],
    ['en', Number.NaN, undefined, '—'],
    ['fr', Number.POSITIVE_INFINITY, 2, '—'],
    ['en', 12.345, 1, '1234.5%'],
    ['en', -0.25, 1, '-25.0%'],
    ['fr', 0.00125, 2, `0,13${NBSP}%`],
    ['fr', -0, 1, `0,0${NBSP}%`],
    ['en', 0 / -4, 0, '0%'],
    ['en', -0.0001, 1, '-0.0%'],
  ] as const)('%s %s with %s decimals is %j', (lang, ratio, decimals, shown) => {
    expect(formatPercent(lang, ratio, decimals)).toBe(shown);
  });
});

describe('formatMoney', () => {
  const cases: [number, string, FormatMoneyOptions, string][] = [
    [1234567, 'XOF', { locale: 'fr' }, `1${NNBSP}234${NNBSP}567${NBSP}FCFA`],
    [1234567, 'XOF', {}, `1${NNBSP}234${NNBSP}567${NBSP}FCFA`],
    [1234567, 'XOF', { locale: 'en' }, `1,234,567${NBSP}FCFA`],
    [-123456, 'USD', { locale: 'en' }, '-$1,234.56'],
    [-123456, 'USD', { locale: 'fr' }, `-1${NNBSP}234,56${NBSP}$`],
    [-123456, 'USD', { locale: 'en', symbol: 'code' }, `-1,234.56${NBSP}USD`],
    [123456, 'CAD', { locale: 'en' }, '$ CA1,234.56'],
    [1234, 'JOD', { locale: 'en' }, `1.234${NBSP}JOD`],
    [5, 'EUR', { locale: 'fr' }, `0,05${NBSP}€`],
    [0, 'EUR', { locale: 'fr', signed: true }, `0,00${NBSP}€`],
    [500, 'EUR', { locale: 'en', signed: true }, `+5.00${NBSP}€`],
    [-5, 'XOF', { symbol: 'none' }, '-5'],
    [100, 'JPY', { locale: 'en' }, '¥100'],
    [100, 'JPY', { locale: 'fr' }, `100${NBSP}¥`],
    [999, 'KWD', { locale: 'fr' }, `0,999${NBSP}KWD`],
    [100000, 'GHS', { locale: 'en', signed: true }, '+GH₵1,000.00'],
    [Number.MAX_SAFE_INTEGER, 'EUR', { locale: 'en', symbol: 'none' }, '90,071,992,547,409.91'],
  ];
  it.each(cases)('%i %s %j is %j', (minor, currency, options, shown) => {
    expect(formatMoney(money(minor, currency), options)).toBe(shown);
  });
});
