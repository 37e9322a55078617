// The issues an import row carries into the review, and their texts in both languages.

import { rowIssueTexts } from './rowIssueTexts';

export type IssueSeverity = 'error' | 'notice';

export interface ImportIssue {
  /** The column key the issue belongs to, or null for the whole row. */
  field: string | null;
  code: string;
  message: string;
  severity: IssueSeverity;
}

export type ImportLocale = 'fr' | 'en';

/** The texts of the issue codes; a code without a row here shows as the code itself. */
export const importIssueTexts: Readonly<Record<string, { fr: string; en: string }>> = {
  REQUIRED: { fr: 'Valeur obligatoire manquante.', en: 'Required value missing.' },
  INVALID_TEXT: {
    fr: 'Caractère non permis (caractère de contrôle ou saut de ligne) : corrigez la cellule.',
    en: 'Character not allowed (a control character or a line break): correct the cell.',
  },
  INVALID_AMOUNT: {
    fr: 'Montant illisible (exemples acceptés : 150 000 ; 1 234,56 ; 1,234.56).',
    en: 'Unreadable amount (accepted: 150 000; 1 234,56; 1,234.56).',
  },
  TOO_MANY_DECIMALS: { fr: 'Trop de décimales pour la devise.', en: 'Too many decimals for the currency.' },
  INVALID_DATE: {
    fr: 'Date illisible (formats acceptés : JJ/MM/AAAA, AAAA-MM-JJ, avec ou sans heure).',
    en: 'Unreadable date (accepted: DD/MM/YYYY, YYYY-MM-DD, with or without a time).',
  },
  INVALID_INTEGER: { fr: 'Nombre entier attendu.', en: 'Whole number expected.' },
  INVALID_DECIMAL: { fr: 'Nombre attendu.', en: 'Number expected.' },
  INVALID_PERCENT: { fr: 'Pourcentage entre 0 et 100 attendu.', en: 'Percentage between 0 and 100 expected.' },
  INVALID_EMAIL: { fr: 'Adresse e-mail invalide.', en: 'Invalid e-mail address.' },
  INVALID_PHONE: {
    fr: 'Téléphone illisible : utilisez le format international (+229…).',
    en: 'Unreadable phone: use the international format (+229…).',
  },
  PHONE_INVALID_FOR_COUNTRY: {
    fr: 'Ce numéro ne suit pas le plan de numérotation du pays (Bénin : 10 chiffres commençant par 01 ; Côte d’Ivoire, France, Canada : 10 chiffres).',
    en: 'This number does not follow the country’s numbering plan (Benin: 10 digits starting with 01; Côte d’Ivoire, France, Canada: 10 digits).',
  },
  PHONE_CI_EIGHT_DIGITS: {
    fr: 'Ancien numéro ivoirien à 8 chiffres : ajoutez le préfixe de l’opérateur (01, 05 ou 07 ; 21, 25 ou 27 pour un fixe).',
    en: 'Old 8-digit Ivorian number: add the operator prefix (01, 05 or 07; 21, 25 or 27 for a landline).',
  },
  PHONE_BJ_LEGACY_CONVERTED: {
    fr: 'Ancien numéro à 8 chiffres : 01 ajouté devant, comme le prescrit l’ARCEP Bénin.',
    en: 'Old 8-digit number: 01 added in front, as prescribed by ARCEP Benin.',
  },
  PHONE_LEADING_ZERO_RESTORED: {
    fr: 'Zéro initial perdu par le tableur : rétabli.',
    en: 'Leading zero lost by the spreadsheet: restored.',
  },
  PHONE_CALLING_CODE_RECOGNISED: {
    fr: 'Indicatif reconnu sans « + » : il n’est pas ajouté une seconde fois.',
    en: 'Country code recognised without “+”: not added twice.',
  },
  PHONE_GENERIC_RULE: {
    fr: 'Pays sans règle de numérotation : zéros initiaux retirés et indicatif ajouté ; vérifiez le numéro.',
    en: 'Country without a numbering rule: leading zeros removed and country code added; check the number.',
  },
  TWO_DIGIT_YEAR: {
    fr: 'Année à deux chiffres lue comme Excel (00 à 29 : 2000 à 2029 ; 30 à 99 : 1930 à 1999).',
    en: 'Two-digit year read as Excel does (00–29: 2000–2029; 30–99: 1930–1999).',
  },
  INVALID_COUNTRY: {
    fr: 'Code pays ISO à deux lettres attendu (BJ, FR…).',
    en: 'Two-letter ISO country code expected (BJ, FR…).',
  },
  COUNTRY_UNKNOWN: { fr: 'Pays inconnu du référentiel.', en: 'Country unknown to the reference data.' },
  INVALID_CURRENCY: {
    fr: 'Code devise ISO à trois lettres attendu (XOF, EUR…).',
    en: 'Three-letter ISO currency code expected (XOF, EUR…).',
  },
  CURRENCY_AMBIGUOUS: {
    fr: '« FCFA » désigne le franc de l’UEMOA (XOF) ou de la CEMAC (XAF) : précisez le code.',
    en: '“FCFA” means the WAEMU (XOF) or CEMAC (XAF) franc: give the code.',
  },
  UNKNOWN_OPTION: { fr: 'Valeur inconnue pour cette liste.', en: 'Unknown value for this list.' },
  AMBIGUOUS_AMOUNT: {
    fr: 'Montant ambigu : une virgule ou un point seul suivi de trois chiffres peut séparer les milliers ou les décimales. Écrivez le montant sans séparateur ou avec des espaces (150 000).',
    en: 'Ambiguous amount: a single comma or point followed by three digits may separate thousands or decimals. Write the amount without a separator or with spaces (150 000).',
  },
  PERCENT_CHECK_FRACTION: {
    fr: 'Pourcentage de 1 ou moins : vérifiez la valeur (0,05 se lit 0,05 % ; écrivez 5 pour 5 %).',
    en: 'Percentage of 1 or less: check the value (0.05 reads as 0.05%; write 5 for 5%).',
  },
  ...rowIssueTexts,
};

/** A civil date as the review shows it: DD/MM/YYYY in French, "YYYY-MM-DD" unchanged in English. */
export function reviewDate(locale: ImportLocale | string, isoDate: string): string {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(isoDate);
  if (!parts || locale === 'en') return isoDate;
  return `${parts[3]}/${parts[2]}/${parts[1]}`;
}

/** The message of an issue: its code's text, then " (" the detail ")" when there is one. */
export function issueMessage(locale: ImportLocale | string, code: string, detail?: string | null): string {
  const texts = importIssueTexts[code];
  const text = texts ? texts[locale === 'en' ? 'en' : 'fr'] : code;
  return detail !== undefined && detail !== null && detail !== '' ? `${text} (${detail})` : text;
}
