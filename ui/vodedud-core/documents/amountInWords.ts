// An amount of money in words, as receipts state it beside the figures:
// "Mille deux cent trente-quatre euros et cinquante-six centimes".
// French is the traditional form (hyphens only inside 17-99, "et" joining one
// to the tens 20 to 60 and in 71, the long scale: million, milliard, billion,
// billiard); English is the short scale without "and" or commas. The scales
// reach 10^15 ("un billiard", "one quadrillion"), so every safe integer below
// 2^53 has its words.

import { currencyDecimals } from '../money';

export interface CurrencyWordForms {
  readonly one: string;
  readonly many: string;
  readonly minorOne: string;
  readonly minorMany: string;
}

type Forms = readonly [string, string, string, string];

function forms([one, many, minorOne, minorMany]: Forms): CurrencyWordForms {
  return { one, many, minorOne, minorMany };
}

function currency(fr: Forms, en: Forms): { readonly fr: CurrencyWordForms; readonly en: CurrencyWordForms } {
  return { fr: forms(fr), en: forms(en) };
}

/** The names of the currencies receipts spell out, by code and language. */
export const currencyWordNames: {
  readonly [code: string]: { readonly fr: CurrencyWordForms; readonly en: CurrencyWordForms };
} = {
  XOF: currency(['franc CFA', 'francs CFA', 'centime', 'centimes'], ['CFA franc', 'CFA francs', 'centime', 'centimes']),
  XAF: currency(['franc CFA', 'francs CFA', 'centime', 'centimes'], ['CFA franc', 'CFA francs', 'centime', 'centimes']),
  GNF: currency(
    ['franc guinéen', 'francs guinéens', 'centime', 'centimes'],
    ['Guinean franc', 'Guinean francs', 'centime', 'centimes'],
  ),
  CDF: currency(
    ['franc congolais', 'francs congolais', 'centime', 'centimes'],
    ['Congolese franc', 'Congolese francs', 'centime', 'centimes'],
  ),
  EUR: currency(['euro', 'euros', 'centime', 'centimes'], ['euro', 'euros', 'cent', 'cents']),
  USD: currency(['dollar américain', 'dollars américains', 'cent', 'cents'], ['US dollar', 'US dollars', 'cent', 'cents']),
  CAD: currency(
    ['dollar canadien', 'dollars canadiens', 'cent', 'cents'],
    ['Canadian dollar', 'Canadian dollars', 'cent', 'cents'],
  ),
  GBP: currency(
    ['livre sterling', 'livres sterling', 'penny', 'pence'],
    ['pound sterling', 'pounds sterling', 'penny', 'pence'],
  ),
  CHF: currency(['franc suisse', 'francs suisses', 'centime', 'centimes'], ['Swiss franc', 'Swiss francs', 'centime', 'centimes']),
  MAD: currency(
    ['dirham marocain', 'dirhams marocains', 'centime', 'centimes'],
    ['Moroccan dirham', 'Moroccan dirhams', 'centime', 'centimes'],
  ),
  TND: currency(
    ['dinar tunisien', 'dinars tunisiens', 'millime', 'millimes'],
    ['Tunisian dinar', 'Tunisian dinars', 'millime', 'millimes'],
  ),
  DZD: currency(
    ['dinar algérien', 'dinars algériens', 'centime', 'centimes'],
    ['Algerian dinar', 'Algerian dinars', 'centime', 'centimes'],
  ),
  NGN: currency(['naira', 'nairas', 'kobo', 'kobo'], ['naira', 'naira', 'kobo', 'kobo']),
  GHS: currency(['cedi', 'cedis', 'pesewa', 'pesewas'], ['cedi', 'cedis', 'pesewa', 'pesewas']),
  KES: currency(
    ['shilling kényan', 'shillings kényans', 'cent', 'cents'],
    ['Kenyan shilling', 'Kenyan shillings', 'cent', 'cents'],
  ),
  ZAR: currency(['rand', 'rands', 'cent', 'cents'], ['rand', 'rand', 'cent', 'cents']),
  RWF: currency(
    ['franc rwandais', 'francs rwandais', 'centime', 'centimes'],
    ['Rwandan franc', 'Rwandan francs', 'centime', 'centimes'],
  ),
};

const FRENCH_UNITS = [
  'zéro', 'un', 'deux', 'trois', 'quatre', 'cinq', 'six', 'sept', 'huit', 'neuf',
  'dix', 'onze', 'douze', 'treize', 'quatorze', 'quinze', 'seize', 'dix-sept', 'dix-huit', 'dix-neuf',
] as const;
const FRENCH_TENS = [
  '', 'dix', 'vingt', 'trente', 'quarante', 'cinquante', 'soixante', 'soixante', 'quatre-vingt', 'quatre-vingt',
] as const;
const ENGLISH_UNITS = [
  'zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine',
  'ten', 'eleven', 'twelve', 'thirteen', 'fourteen', 'fifteen', 'sixteen', 'seventeen', 'eighteen', 'nineteen',
] as const;
const ENGLISH_TENS = ['', 'ten', 'twenty', 'thirty', 'forty', 'fifty', 'sixty', 'seventy', 'eighty', 'ninety'] as const;

function requireWholeNumber(n: number): bigint {
  if (typeof n !== 'number' || !Number.isSafeInteger(n) || n < 0) throw new RangeError('INVALID_INTEGER');
  return BigInt(n);
}

function frenchTens(t: number, plural: boolean): string {
  if (t < 20) return FRENCH_UNITS[t]!;
  const tens = Math.floor(t / 10);
  const unit = t % 10;
  if (tens === 7 || tens === 9) {
    if (t === 71) return 'soixante et onze';
    return `${FRENCH_TENS[tens]}-${FRENCH_UNITS[t - (tens === 7 ? 60 : 80)]}`;
  }
  if (unit === 0) return t === 80 && plural ? 'quatre-vingts' : FRENCH_TENS[tens]!;
  if (unit === 1 && tens !== 8) return `${FRENCH_TENS[tens]} et un`;
  return `${FRENCH_TENS[tens]}-${FRENCH_UNITS[unit]}`;
}

function frenchHundreds(h: number, plural: boolean): string {
  const c = Math.floor(h / 100);
  const r = h % 100;
  if (c === 0) return frenchTens(r, plural);
  const hundred = c === 1 ? 'cent' : `${FRENCH_UNITS[c]} cent`;
  if (r === 0) return c > 1 && plural ? hundred + 's' : hundred;
  return `${hundred} ${frenchTens(r, plural)}`;
}

/** A whole number in traditional French words, lower case. */
export function frenchNumberWords(n: number): string {
  let rest = requireWholeNumber(n);
  if (rest === 0n) return 'zéro';
  const parts: string[] = [];
  const scales: readonly [bigint, string, string][] = [
    [10n ** 15n, 'un billiard', ' billiards'],
    [10n ** 12n, 'un billion', ' billions'],
    [10n ** 9n, 'un milliard', ' milliards'],
    [10n ** 6n, 'un million', ' millions'],
  ];
  for (const [scale, single, plural] of scales) {
    const group = rest / scale;
    rest %= scale;
    if (group === 0n) continue;
    parts.push(group === 1n ? single : frenchHundreds(Number(group), true) + plural);
  }
  const thousands = Number(rest / 1000n);
  const last = Number(rest % 1000n);
  if (thousands === 1) parts.push('mille');
  else if (thousands > 1) parts.push(frenchHundreds(thousands, false) + ' mille');
  if (last !== 0) parts.push(frenchHundreds(last, true));
  return parts.join(' ');
}

function englishTens(t: number): string {
  if (t < 20) return ENGLISH_UNITS[t]!;
  const unit = t % 10;
  const tens = ENGLISH_TENS[Math.floor(t / 10)]!;
  return unit === 0 ? tens : `${tens}-${ENGLISH_UNITS[unit]}`;
}

function englishHundreds(h: number): string {
  const c = Math.floor(h / 100);
  const r = h % 100;
  if (c === 0) return englishTens(r);
  if (r === 0) return `${ENGLISH_UNITS[c]} hundred`;
  return `${ENGLISH_UNITS[c]} hundred ${englishTens(r)}`;
}

/** A whole number in English words (short scale), lower case. */
export function englishNumberWords(n: number): string {
  let rest = requireWholeNumber(n);
  if (rest === 0n) return 'zero';
  const parts: string[] = [];
  const scales: readonly [bigint, string][] = [
    [10n ** 15n, 'quadrillion'],
    [10n ** 12n, 'trillion'],
    [10n ** 9n, 'billion'],
    [10n ** 6n, 'million'],
    [10n ** 3n, 'thousand'],
  ];
  for (const [scale, word] of scales) {
    const count = rest / scale;
    rest %= scale;
    if (count !== 0n) parts.push(`${englishHundreds(Number(count))} ${word}`);
  }
  if (rest !== 0n) parts.push(englishHundreds(Number(rest)));
  return parts.join(' ');
}

/** The text with its first character in upper case. */
export function capitalizeFirst(text: string): string {
  if (text === '') return text;
  const first = String.fromCodePoint(text.codePointAt(0)!);
  return first.toUpperCase() + text.slice(first.length);
}

const FRENCH_SCALE_ENDING = /(?:^| )(?:millions?|milliards?|billions?|billiards?)$/;
const FRENCH_VOWEL = 'aeiouàâäéèêëîïôöûùüœæ';
const FRENCH_STARTS_WITH_VOWEL = new RegExp(`^[${FRENCH_VOWEL}]`, 'iu');
const FRENCH_Y_BEFORE_CONSONANT = new RegExp(`^y[^${FRENCH_VOWEL}y]`, 'iu');
// Words that begin with an aspirated h, before which nothing is elided ("de Hauts-de-Seine", "de
// Holding Sud"); any other h is taken as mute ("d’Hélène", "d’Habitat").
const FRENCH_ASPIRATED_H = /^h(?:aut|all|ameau|angar|ardi|asard|ache|aie|alle|olding|ollande|ongrie|omard|onte|ibou|uit|url|utte)/iu;

/**
 * Whether French elides "de" or "que" before `word` ("d’euros", "d’Éloïse", "qu’Immobilière"):
 * a word that begins with a vowel, a mute h, or a y followed by a consonant ("d’Yves", but
 * "de Yannick").
 */
export function elidesInFrench(word: string): boolean {
  const w = word.normalize('NFC');
  if (FRENCH_STARTS_WITH_VOWEL.test(w) || FRENCH_Y_BEFORE_CONSONANT.test(w)) return true;
  return /^h/iu.test(w) && !FRENCH_ASPIRATED_H.test(w);
}

/**
 * An amount in minor units as one sentence: the major part, the currency's
 * name and, when there is one, the minor part. A currency without names is
 * given by its code, with a minor part in hundredths or thousandths.
 */
export function amountInWords(amountMinor: number, currencyCode: string, locale: string = 'fr'): string {
  if (typeof amountMinor !== 'number' || !Number.isSafeInteger(amountMinor) || amountMinor < 0) {
    throw new RangeError('INVALID_MINOR_AMOUNT');
  }
  const code = String(currencyCode).toUpperCase();
  const decimals = currencyDecimals(code);
  const scale = 10 ** decimals;
  const major = Math.floor(amountMinor / scale);
  const minor = amountMinor - major * scale;
  const french = locale === 'fr';
  const words = french ? frenchNumberWords : englishNumberWords;
  const and = french ? ' et ' : ' and ';
  const majorWords = words(major);
  const names = locale === 'fr' || locale === 'en' ? currencyWordNames[code]?.[locale] : undefined;

  let sentence: string;
  if (names) {
    const name = major === 1 ? names.one : names.many;
    if (french && FRENCH_SCALE_ENDING.test(majorWords)) {
      // "deux millions de francs CFA", "un million d’euros" (typographic apostrophe, as every receipt text)
      sentence = majorWords + (elidesInFrench(name) ? ' d’' : ' de ') + name;
    } else {
      sentence = `${majorWords} ${name}`;
    }
    if (minor > 0) sentence += `${and}${words(minor)} ${minor === 1 ? names.minorOne : names.minorMany}`;
  } else {
    sentence = `${majorWords} ${code}`;
    if (minor > 0) {
      const part = decimals === 3 ? (french ? 'millièmes' : 'thousandths') : french ? 'centièmes' : 'hundredths';
      sentence += `${and}${words(minor)} ${part}`;
    }
  }
  return capitalizeFirst(sentence);
}
