import { describe, expect, it } from 'vitest';
import { cleanPhoneText, normalizePhone } from './phone';

const e164 = (number: string, note: string | null = null) => ({ ok: true, e164: number, note });
const no = (code: string) => ({ ok: false, code });

describe('normalizePhone', () => {
  it.each<[string, string, string | null, object]>([
    // Benin
    ['01 97 00 00 00', 'BJ', '+229', e164('+2290197000000')],
    ['97 00 00 00', 'BJ', '+229', e164('+2290197000000', 'PHONE_BJ_LEGACY_CONVERTED')],
    ['+229 97 00 00 00', 'BJ', '+229', e164('+2290197000000', 'PHONE_BJ_LEGACY_CONVERTED')],
    ['+229 97 00 00 00', 'FR', '+33', e164('+2290197000000', 'PHONE_BJ_LEGACY_CONVERTED')],
    ['197000000', 'BJ', '+229', e164('+2290197000000', 'PHONE_LEADING_ZERO_RESTORED')],
    ['2290197000000', 'BJ', '+229', e164('+2290197000000', 'PHONE_CALLING_CODE_RECOGNISED')],
    ['22997000000', 'bj', '+229', e164('+2290197000000', 'PHONE_BJ_LEGACY_CONVERTED')],
    ['00229 01 97 00 00 00', 'FR', '+33', e164('+2290197000000')],
    ['+229 02 97 00 00 00', 'BJ', '+229', no('PHONE_INVALID_FOR_COUNTRY')],
    ['9700000', 'BJ', '+229', no('PHONE_INVALID_FOR_COUNTRY')],
    ["'0197000000", 'BJ', '+229', e164('+2290197000000')],
    ['=0197000000', 'BJ', '+229', e164('+2290197000000')],
    // France
    ['06 12 34 56 78', 'FR', '+33', e164('+33612345678')],
    ['+33 06 12 34 56 78', 'BJ', '+229', e164('+33612345678')],
    ['+33 6 12 34 56 78', 'BJ', '+229', e164('+33612345678')],
    ['612345678', 'FR', '+33', e164('+33612345678', 'PHONE_LEADING_ZERO_RESTORED')],
    ['(01) 42.00.00.00', 'FR', '+33', e164('+33142000000')],
    ['0012345678', 'FR', '+33', no('PHONE_INVALID_FOR_COUNTRY')], // "00" opens an international number (+1…)
    // Côte d'Ivoire
    ['07 07 00 00 00', 'CI', '+225', e164('+2250707000000')],
    ['707000000', 'CI', '+225', e164('+2250707000000', 'PHONE_LEADING_ZERO_RESTORED')],
    ['07 00 00 00', 'CI', '+225', no('PHONE_CI_EIGHT_DIGITS')],
    ['+225 07 00 00 00', 'BJ', '+229', no('PHONE_CI_EIGHT_DIGITS')],
    ['+225 9 00 00 00 00', 'CI', '+225', no('PHONE_INVALID_FOR_COUNTRY')],
    // Canada
    ['514-555-0199', 'CA', '+1', e164('+15145550199')],
    ['1 (514) 555-0199', 'CA', '+1', e164('+15145550199')],
    ['+1 514 555 0199', 'FR', '+33', e164('+15145550199')],
    ['+1 114 555 0199', 'FR', '+33', no('PHONE_INVALID_FOR_COUNTRY')],
    // other countries
    ['030 123 4567', 'DE', '+49', e164('+49301234567', 'PHONE_GENERIC_RULE')],
    ['49 30 123 4567', 'DE', '+49', e164('+49301234567', 'PHONE_GENERIC_RULE')],
    ['030 123 4567', 'DE', null, no('INVALID_PHONE')],
    ['12', 'DE', '+49', no('INVALID_PHONE')],
    ['+49 30 1234567', 'BJ', '+229', e164('+49301234567')],
    ['+0 30', 'BJ', '+229', no('INVALID_PHONE')],
    // unreadable
    ['', 'BJ', '+229', no('INVALID_PHONE')],
    ["'", 'BJ', '+229', no('INVALID_PHONE')],
    ['+229 97 AB 00 00', 'BJ', '+229', no('INVALID_PHONE')],
    ['01 97 00 00 00 ext 2', 'BJ', '+229', no('INVALID_PHONE')],
  ])('%j in %s', (text, country, callingCode, expected) => {
    expect(normalizePhone(text, country, callingCode)).toEqual(expected);
  });

  it('cleans spreadsheet prefixes and separators', () => {
    expect(cleanPhoneText(" '=01\u00a097.00-00/00\u202f(00) ")).toBe('019700000000');
    expect(cleanPhoneText('+229 01')).toBe('+22901');
  });
});
