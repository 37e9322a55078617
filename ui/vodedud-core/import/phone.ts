// Telephone numbers of import cells to E.164 form, with the numbering plans of Benin, Côte
// d'Ivoire, France and Canada and a generic reading for other countries.

export type PhoneNote =
  | 'PHONE_BJ_LEGACY_CONVERTED'
  | 'PHONE_LEADING_ZERO_RESTORED'
  | 'PHONE_CALLING_CODE_RECOGNISED'
  | 'PHONE_GENERIC_RULE';

export type PhoneError = 'INVALID_PHONE' | 'PHONE_INVALID_FOR_COUNTRY' | 'PHONE_CI_EIGHT_DIGITS';

export type PhoneResult = { ok: true; e164: string; note: PhoneNote | null } | { ok: false; code: PhoneError };

export interface PhoneRule {
  country: string;
  /** Digits, without "+". */
  callingCode: string;
  /** A valid national significant number. */
  nsn: RegExp;
  /** The national significant number of a number written in national form, or null. */
  national: (digits: string) => { nsn: string; note: PhoneNote | null } | null;
  /** The error of an eight-digit number, where the plan has outgrown them. */
  eightDigits?: PhoneError;
}

export const phoneRules: readonly PhoneRule[] = [
  {
    country: 'BJ',
    callingCode: '229',
    nsn: /^01\d{8}$/,
    national: (d) => {
      if (/^01\d{8}$/.test(d)) return { nsn: d, note: null };
      if (/^1\d{8}$/.test(d)) return { nsn: '0' + d, note: 'PHONE_LEADING_ZERO_RESTORED' };
      if (/^\d{8}$/.test(d)) return { nsn: '01' + d, note: 'PHONE_BJ_LEGACY_CONVERTED' };
      return null;
    },
  },
  {
    country: 'CI',
    callingCode: '225',
    nsn: /^[02]\d{9}$/,
    national: (d) => {
      if (/^[02]\d{9}$/.test(d)) return { nsn: d, note: null };
      if (/^[157]\d{8}$/.test(d)) return { nsn: '0' + d, note: 'PHONE_LEADING_ZERO_RESTORED' };
      return null;
    },
    eightDigits: 'PHONE_CI_EIGHT_DIGITS',
  },
  {
    country: 'FR',
    callingCode: '33',
    nsn: /^[1-9]\d{8}$/,
    national: (d) => {
      if (/^0[1-9]\d{8}$/.test(d)) return { nsn: d.slice(1), note: null };
      if (/^[1-9]\d{8}$/.test(d)) return { nsn: d, note: 'PHONE_LEADING_ZERO_RESTORED' };
      return null;
    },
  },
  {
    country: 'CA',
    callingCode: '1',
    nsn: /^[2-9]\d{2}[2-9]\d{6}$/,
    national: (d) => {
      if (/^[2-9]\d{2}[2-9]\d{6}$/.test(d)) return { nsn: d, note: null };
      if (/^1[2-9]\d{2}[2-9]\d{6}$/.test(d)) return { nsn: d.slice(1), note: null };
      return null;
    },
  },
];

const E164 = /^\+[1-9]\d{6,14}$/;

/** A phone cell without spreadsheet prefixes ("'", "="), blanks and the usual separators. */
export function cleanPhoneText(text: string): string {
  return String(text)
    .trim()
    .replace(/^['=]+/, '')
    .replace(/[\s.\-()/\u00a0\u202f]/gu, '');
}

/** The E.164 form of an international number given as digits without "+". */
export function normalizeInternationalPhone(digits: string): PhoneResult {
  const rule =
    phoneRules.find((r) => r.country !== 'CA' && digits.startsWith(r.callingCode)) ??
    (digits.startsWith('1') ? phoneRules.find((r) => r.country === 'CA') : undefined);
  if (!rule) {
    const e164 = '+' + digits;
    return E164.test(e164) ? { ok: true, e164, note: null } : { ok: false, code: 'INVALID_PHONE' };
  }
  let rest = digits.slice(rule.callingCode.length);
  if (rule.country === 'FR' && /^0[1-9]\d{8}$/.test(rest)) rest = rest.slice(1);
  if (rule.nsn.test(rest)) return { ok: true, e164: '+' + rule.callingCode + rest, note: null };
  if (rule.country === 'BJ' && /^\d{8}$/.test(rest)) {
    return { ok: true, e164: '+22901' + rest, note: 'PHONE_BJ_LEGACY_CONVERTED' };
  }
  if (rule.eightDigits && /^\d{8}$/.test(rest)) return { ok: false, code: rule.eightDigits };
  return { ok: false, code: 'PHONE_INVALID_FOR_COUNTRY' };
}

/**
 * The E.164 form of a phone cell. International numbers ("+" or "00") are read by the plan of
 * their calling code; national ones by the plan of the row's country, or, for a country without
 * one, with the given calling code ("+" and digits) in front of the number without leading zeros.
 */
export function normalizePhone(text: string, countryCode: string, callingCode: string | null): PhoneResult {
  const cleaned = cleanPhoneText(text);
  if (cleaned === '') return { ok: false, code: 'INVALID_PHONE' };
  const international = cleaned.startsWith('+') ? cleaned.slice(1) : cleaned.startsWith('00') ? cleaned.slice(2) : null;
  if (international !== null) {
    if (!/^\d+$/.test(international)) return { ok: false, code: 'INVALID_PHONE' };
    return normalizeInternationalPhone(international);
  }
  if (!/^\d+$/.test(cleaned)) return { ok: false, code: 'INVALID_PHONE' };
  const country = String(countryCode).toUpperCase();
  const rule = phoneRules.find((r) => r.country === country);
  if (rule) {
    const national = rule.national(cleaned);
    if (national) return { ok: true, e164: '+' + rule.callingCode + national.nsn, note: national.note };
    if (cleaned.startsWith(rule.callingCode)) {
      const read = normalizeInternationalPhone(cleaned);
      if (read.ok) return read.note ? read : { ...read, note: 'PHONE_CALLING_CODE_RECOGNISED' };
    }
    if (rule.eightDigits && /^\d{8}$/.test(cleaned)) return { ok: false, code: rule.eightDigits };
    return { ok: false, code: 'PHONE_INVALID_FOR_COUNTRY' };
  }
  if (!callingCode) return { ok: false, code: 'INVALID_PHONE' };
  const code = callingCode.replace(/^\+/, '');
  if (!/^\d+$/.test(code)) return { ok: false, code: 'INVALID_PHONE' };
  const kept = cleaned.startsWith(code) && cleaned.length > code.length + 7;
  const e164 = '+' + (kept ? cleaned : code + cleaned.replace(/^0+/, ''));
  return E164.test(e164) ? { ok: true, e164, note: 'PHONE_GENERIC_RULE' } : { ok: false, code: 'INVALID_PHONE' };
}
