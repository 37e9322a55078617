import { describe, expect, it } from 'vitest';
import { columnsFor, paymentMethodOptions, type ImportEntity } from './columns';
import { issueMessage } from './issues';
import { RowReader, type RowReaderOptions } from './rowReader';

const baseOptions: Omit<RowReaderOptions, 'mapping'> = {
  locale: 'fr',
  numberFormat: 'fr',
  dateFormat: 'fr',
  manager: false,
  defaults: { countryCode: 'BJ', currency: 'XOF', callingCode: '+229' },
};

/** A reader over one cell mapped to `key` of the entity's columns. */
function readerOf(entity: ImportEntity, key: string, cell: string, numeric = false, extra: Partial<RowReaderOptions> = {}) {
  const columns = columnsFor(entity, extra.manager ?? false);
  return new RowReader(['ignored', cell], [false, numeric], columns, { ...baseOptions, ...extra, mapping: { [key]: 1 } });
}

const codes = (reader: RowReader) => reader.issues().map((issue) => `${issue.severity}:${issue.field}:${issue.code}`);

describe('RowReader', () => {
  type Case = [string, (r: RowReader) => unknown, string, boolean, unknown, string[]];
  const amount = (r: RowReader) => r.amount('monthly_rent', 'XOF');
  const eur = (r: RowReader) => r.amount('monthly_rent', 'EUR');
  const date = (r: RowReader) => r.date('starts_on');
  const integer = (r: RowReader) => r.integer('due_day');
  const percent = (r: RowReader) => r.percent('late_fee_rate_percent');
  const email = (r: RowReader) => r.email('tenant_email');
  const phone = (r: RowReader) => r.phone('tenant_phone', 'BJ');
  const method = (r: RowReader) => r.option('deposit_method', paymentMethodOptions);
  it.each<Case>([
    ['amount text', amount, '150 000 FCFA', false, 150000, []],
    ['amount of a workbook number', amount, '150000', true, 150000, []],
    ['workbook number never grouped', eur, '12.500', true, 1250, []],
    ['ambiguous amount', amount, '150,000', false, null, ['error:monthly_rent:AMBIGUOUS_AMOUNT']],
    ['too many decimals', amount, '1,5', false, null, ['error:monthly_rent:TOO_MANY_DECIMALS']],
    ['unreadable amount', amount, 'cent', false, null, ['error:monthly_rent:INVALID_AMOUNT']],
    ['amount out of range', amount, '99999999999999999', false, null, ['error:monthly_rent:INVALID_AMOUNT']],
    ['workbook amount out of range', amount, '99999999999999999', true, null, ['error:monthly_rent:INVALID_AMOUNT']],
    ['required amount missing', amount, ' ', false, null, ['error:monthly_rent:REQUIRED']],
    ['date', date, '01/09/2026', false, '2026-09-01', []],
    ['two-digit year', date, '01/09/26', false, '2026-09-01', ['notice:starts_on:TWO_DIGIT_YEAR']],
    ['bad date', date, '31/02/2026', false, null, ['error:starts_on:INVALID_DATE']],
    ['required date missing', date, '', false, null, ['error:starts_on:REQUIRED']],
    ['integer with zero decimals', integer, '5,00', false, 5, []],
    ['integer from a workbook', integer, '5.0', true, 5, []],
    ['integer refused', integer, '5,5', false, null, ['error:due_day:INVALID_INTEGER']],
    ['optional integer empty', integer, '', false, null, []],
    ['percent', percent, '5 %', false, 5, []],
    ['percent with a comma', percent, '5,5', false, 5.5, []],
    ['percent above 100', percent, '120', false, null, ['error:late_fee_rate_percent:INVALID_PERCENT']],
    ['negative percent', percent, '-5', false, null, ['error:late_fee_rate_percent:INVALID_PERCENT']],
    ['percent typed as a fraction', percent, '0.05', false, 0.05, []],
    ['workbook percent of 1 or less', percent, '0.05', true, 0.05, ['notice:late_fee_rate_percent:PERCENT_CHECK_FRACTION']],
    ['workbook percent of zero', percent, '0', true, 0, []],
    ['e-mail in lower case', email, ' Adjo@Exemple.BJ ', false, 'adjo@exemple.bj', []],
    ['bad e-mail', email, 'adjo@', false, null, ['error:tenant_email:INVALID_EMAIL']],
    ['phone with a notice', phone, '97000000', false, '+2290197000000', ['notice:tenant_phone:PHONE_BJ_LEGACY_CONVERTED']],
    ['bad phone', phone, '12', false, null, ['error:tenant_phone:PHONE_INVALID_FOR_COUNTRY']],
    ['list value', method, 'Momo', false, 'mobile_money', []],
    ['unknown list value', method, 'bitcoin', false, null, ['error:deposit_method:UNKNOWN_OPTION']],
    ['optional list value empty', method, '', false, null, []],
  ])('%s', (_name, read, cell, numeric, value, issues) => {
    const r = new RowReader(['x', cell], [false, numeric], columnsFor('leases', false), {
      ...baseOptions,
      mapping: {
        monthly_rent: 1, starts_on: 1, due_day: 1, late_fee_rate_percent: 1, tenant_email: 1, tenant_phone: 1, deposit_method: 1,
      },
    });
    expect(read(r)).toEqual(value);
    expect(codes(r)).toEqual(issues);
    expect(r.errors()).toBe(issues.some((issue) => issue.startsWith('error')));
  });

  it('writes details into the messages', () => {
    const r = readerOf('leases', 'starts_on', '01/09/26');
    r.date('starts_on');
    expect(r.issues()[0]!.message).toBe(
      'Année à deux chiffres lue comme Excel (00 à 29 : 2000 à 2029 ; 30 à 99 : 1930 à 1999). (01/09/26 → 01/09/2026)',
    );
    const en = readerOf('tenants', 'phone', '97 00 00 00', false, { locale: 'en' });
    en.phone('phone', 'BJ');
    expect(en.issues()[0]!.message).toBe(
      'Old 8-digit number: 01 added in front, as prescribed by ARCEP Benin. (97 00 00 00 → +2290197000000)',
    );
  });

  it('reports a missing required cell once, and reads unmapped columns as empty', () => {
    const r = new RowReader(['Adjo'], undefined, columnsFor('tenants', false), { ...baseOptions, mapping: { last_name: null, first_name: 0 } });
    expect(r.text('last_name')).toBeNull();
    expect(r.text('last_name')).toBeNull();
    expect(r.raw('email')).toBe('');
    expect(r.text('first_name')).toBe('Adjo');
    expect(codes(r)).toEqual(['error:last_name:REQUIRED']);
  });

  it('requires the owner column only under the manager profile', () => {
    const plain = readerOf('properties', 'owner', '', false, { manager: false });
    expect(plain.text('owner')).toBeNull();
    expect(plain.errors()).toBe(false);
    const manager = readerOf('properties', 'owner', '', false, { manager: true });
    manager.text('owner');
    expect(codes(manager)).toEqual(['error:owner:REQUIRED']);
  });

  it.each([
    ['', 'BJ', []],
    ['fr', 'FR', []],
    ['ZZ', 'ZZ', ['error:country_code:COUNTRY_UNKNOWN']],
    ['France', 'BJ', ['error:country_code:INVALID_COUNTRY']],
  ])('country %j is %s', (cell, expected, issues) => {
    const r = readerOf('properties', 'country_code', cell);
    expect(r.country('country_code', ['BJ', 'FR'])).toBe(expected);
    expect(codes(r)).toEqual(issues);
  });

  it.each([
    ['', 'BJ', 'XOF', []],
    ['FCFA', 'CM', 'XAF', []],
    ['FCFA', 'FR', 'XOF', ['error:currency:CURRENCY_AMBIGUOUS']],
    ['dollars', 'BJ', 'XOF', ['error:currency:INVALID_CURRENCY']],
  ])('currency %j in %s is %s', (cell, country, expected, issues) => {
    const r = readerOf('properties', 'currency', cell);
    expect(r.currency('currency', country)).toBe(expected);
    expect(codes(r)).toEqual(issues);
  });

  it('adds rule failures, errors and notices directly', () => {
    const r = readerOf('leases', 'due_day', '40');
    r.rule('due_day', null);
    r.rule('due_day', { code: 'OUT_OF_RANGE', detail: '1–31' });
    r.note(null, 'EXAMPLE_ROW');
    r.fail(null, 'COLUMN_MISSING', 'Nom du bien');
    expect(r.issues()).toEqual([
      { field: 'due_day', code: 'OUT_OF_RANGE', message: 'Hors des limites permises (1–31)', severity: 'error' },
      { field: null, code: 'EXAMPLE_ROW', message: 'Ligne d’exemple du modèle : ignorée.', severity: 'notice' },
      { field: null, code: 'COLUMN_MISSING', message: 'Colonne obligatoire absente du fichier : faites-la correspondre à l’étape Colonnes. (Nom du bien)', severity: 'error' },
    ]);
  });
});

describe('issueMessage', () => {
  it.each([
    ['fr', 'INVALID_AMOUNT', '1,2,3', 'Montant illisible (exemples acceptés : 150 000 ; 1 234,56 ; 1,234.56). (1,2,3)'],
    ['en', 'CURRENCY_AMBIGUOUS', null, '“FCFA” means the WAEMU (XOF) or CEMAC (XAF) franc: give the code.'],
    ['en', 'AMBIGUOUS_AMOUNT', '150,000', expect.stringMatching(/without a separator or with spaces \(150 000\)\. \(150,000\)$/)],
    ['fr', 'PERCENT_CHECK_FRACTION', '0.05', expect.stringMatching(/^Pourcentage de 1 ou moins.*\(0\.05\)$/)],
    ['fr', 'SOMETHING_NEW', '', 'SOMETHING_NEW'],
  ])('%s %s', (locale, code, detail, expected) => {
    expect(issueMessage(locale, code, detail)).toEqual(expected);
  });
});
