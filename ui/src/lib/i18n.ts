// Texts and display formatters of the user interface. Every word shown comes
// from the merged bilingual text table; French is the default and fallback.

import { exactFixed } from '../../vodedud-core/money';
import { partialTextTables, type PartialTextTable } from './texts';

export type Language = 'fr' | 'en';
export type TextParams = { readonly [name: string]: unknown };
export type Translator = (key: string, params?: TextParams) => string;

export interface TextTable {
  readonly fr: ReadonlyMap<string, string>;
  readonly en: ReadonlyMap<string, string>;
}

/** Merges partial tables in order; a later table's entry replaces an earlier one's. */
export function mergeTextTables(tables: readonly PartialTextTable[]): TextTable {
  const fr = new Map<string, string>();
  const en = new Map<string, string>();
  for (const table of tables) {
    for (const [key, text] of Object.entries(table.fr)) fr.set(key, text);
    for (const [key, text] of Object.entries(table.en)) en.set(key, text);
  }
  return { fr, en };
}

/** The merged table of the whole interface, built once. */
export const textTable: TextTable = mergeTextTables(partialTextTables);

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** The text with each "{name}" replaced by its parameter; a missing, null or undefined parameter leaves the placeholder. */
export function fillText(text: string, params: TextParams | undefined): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const value = params[name];
    if (value === undefined || value === null) return whole;
    return String(value);
  });
}

/** The text of a key in a language (French, then the key itself, as fallbacks), placeholders filled. */
export function translate(language: Language | string, key: string, params?: TextParams): string {
  const dictionary = language === 'en' ? textTable.en : textTable.fr;
  const text = dictionary.get(key) ?? textTable.fr.get(key) ?? key;
  return fillText(text, params);
}

/** True when the French dictionary holds the key. */
export function hasTranslation(key: string): boolean {
  return textTable.fr.has(key);
}

export function translatorFor(language: Language | string): Translator {
  return (key, params) => translate(language, key, params);
}

/** Plural key of a count: ".zero" (where it exists) for 0, ".one" for 1, ".other" otherwise. */
export function pluralKey(stem: string, count: number): string {
  if (count === 0 && hasTranslation(stem + '.zero')) return stem + '.zero';
  return count === 1 ? stem + '.one' : stem + '.other';
}

/** Translates a count with its plural key, `count` given as parameter. */
export function translateCount(
  language: Language | string,
  stem: string,
  count: number,
  params?: TextParams,
): string {
  return translate(language, pluralKey(stem, count), { ...params, count });
}

/** A civil date "YYYY-MM-DD": DD/MM/YYYY in French, unchanged in English. No check. */
export function formatDate(language: Language | string, isoDate: string): string {
  if (language === 'en') return isoDate;
  const [year = '', month = '', day = ''] = String(isoDate).split('-');
  return `${day}/${month}/${year}`;
}

const NBSP = '\u00a0';

/** The number formats made so far, by language and maximum fraction digits. */
const numberFormats = new Map<string, Intl.NumberFormat>();

/**
 * A number with the grouping of the language (fr-FR: U+202F and a decimal comma; en-GB), with at
 * most `maximumFractionDigits` decimals.
 */
export function formatNumber(language: Language | string, value: number, maximumFractionDigits: number = 3): string {
  const lang: Language = language === 'en' ? 'en' : 'fr';
  const cacheKey = `${lang}:${maximumFractionDigits}`;
  let format = numberFormats.get(cacheKey);
  if (!format) {
    format = new Intl.NumberFormat(lang === 'en' ? 'en-GB' : 'fr-FR', { maximumFractionDigits });
    numberFormats.set(cacheKey, format);
  }
  // Negative zero is shown as 0, never as "-0".
  return format.format(value === 0 ? 0 : value);
}

/** A ratio (0.125) as a percentage with `decimals` digits; "—" when missing or not finite. */
export function formatPercent(
  language: Language | string,
  ratio: number | null | undefined,
  decimals = 1,
): string {
  if (ratio === null || ratio === undefined || !Number.isFinite(ratio)) return '\u2014';
  const text = exactFixed(ratio * 100, decimals);
  if (text === null) return '\u2014';
  if (language === 'en') return text + '%';
  return text.replace('.', ',') + NBSP + '%';
}

export { currencySymbols, formatMoney, symbolFirstInEnglish, type FormatMoneyOptions } from '../../vodedud-core/moneyFormat';
