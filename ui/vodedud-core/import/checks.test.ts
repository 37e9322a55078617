import { describe, expect, it } from 'vitest';
import { buildImportBatch, buildImportBatchInChunks } from './checks';
import { columnsFor, type ImportEntity } from './columns';
import { findOwner, findTenant, findUnit, matchKey, type CheckOptions, type ImportSnapshot } from './matching';

// ---- fixture ----

const P_MULTI = 'prop-multi';
const P_SINGLE = 'prop-single';
const P_EUR = 'prop-eur';

function snapshot(extra: Partial<ImportSnapshot> = {}): ImportSnapshot {
  return {
    properties: [
      {
        id: P_MULTI, name: 'Résidence Soleil', category: 'multi', propertyType: 'apartment_building', currency: 'XOF',
        archived: false, ownerId: 'owner-1',
        units: [
          { id: 'u-a1', label: 'A1', archived: false, occupancyStatus: 'occupied', unitType: 'apartment' },
          { id: 'u-a2', label: 'A2', archived: false, occupancyStatus: 'vacant', unitType: 'apartment' },
          { id: 'u-a9', label: 'A9', archived: true, occupancyStatus: 'vacant', unitType: 'apartment' },
          { id: 'u-a3', label: 'A3', archived: false, occupancyStatus: 'unavailable', unitType: 'apartment' },
        ],
      },
      {
        id: P_SINGLE, name: 'Villa Cocotier', category: 'single', propertyType: 'house', currency: 'XOF', archived: false,
        ownerId: 'owner-1', units: [{ id: 'u-v', label: 'Villa Cocotier', archived: false, occupancyStatus: 'vacant', unitType: 'house' }],
      },
      {
        id: 'prop-old', name: 'Ancien Entrepôt', category: 'single', propertyType: 'warehouse', currency: 'XOF', archived: true,
        ownerId: null, units: [{ id: 'u-old', label: 'Ancien Entrepôt', archived: false, occupancyStatus: 'vacant', unitType: 'warehouse' }],
      },
      {
        id: P_EUR, name: 'Studio Paris', category: 'single', propertyType: 'apartment', currency: 'EUR', archived: false,
        ownerId: 'owner-2', units: [{ id: 'u-p', label: 'Studio Paris', archived: false, occupancyStatus: 'vacant', unitType: 'apartment' }],
      },
    ],
    tenants: [
      { id: 't-awa', lastName: 'DIALLO', firstName: 'Awa', email: 'awa@mail.test', phoneE164: '+2290197000001', archived: false },
      { id: 't-kofi', lastName: 'Mensah', firstName: 'Kofi', email: null, phoneE164: null, archived: false },
      { id: 't-old', lastName: 'Ancien', firstName: 'Locataire', email: 'old@mail.test', phoneE164: null, archived: true },
    ],
    leases: [
      {
        id: 'lease-a1', unitId: 'u-a1', tenantId: 't-awa', propertyId: P_MULTI, status: 'active', startsOn: '2026-03-01',
        endsOn: null, currency: 'XOF', contractReference: 'BAIL-2026-001',
      },
    ],
    charges: [],
    payments: [],
    expenses: [],
    owners: [
      { id: 'owner-1', kind: 'person', name: 'Houngbo', firstName: 'Rita', displayName: 'Rita Houngbo', email: 'rita@mail.test', archived: false },
      { id: 'owner-2', kind: 'company', name: 'SCI Lagune', firstName: null, displayName: 'SCI Lagune (SCI)', email: null, archived: false },
    ],
    ownerships: [],
    closings: [],
    countries: ['BJ', 'CI', 'FR'],
    ...extra,
  };
}

let counter = 0;
function options(entity: ImportEntity, headers: readonly string[], extra: Partial<CheckOptions> = {}): CheckOptions {
  const manager = extra.manager ?? false;
  const mapping: Record<string, number | null> = {};
  for (const column of columnsFor(entity, manager)) {
    const index = headers.indexOf(column.key);
    mapping[column.key] = index >= 0 ? index : null;
  }
  return {
    entity,
    mapping,
    numberFormat: 'fr',
    dateFormat: 'iso',
    locale: 'fr',
    today: '2026-06-20',
    accountingStandard: 'SYSCOHADA',
    manager,
    defaults: { countryCode: 'BJ', currency: 'XOF', callingCode: '+229' },
    sourceLabel: 'test.csv',
    idFactory: () => `id-${++counter}`,
    ...extra,
  };
}

/** Checks rows given as objects of column key to cell text; lines start at 2. */
function check(entity: ImportEntity, rows: Record<string, string>[], extra: Partial<CheckOptions> = {}, snap = snapshot()) {
  const headers = [...new Set(rows.flatMap((row) => Object.keys(row)))];
  const table = { headers, rows: rows.map((row) => headers.map((key) => row[key] ?? '')) };
  return buildImportBatch(table, options(entity, headers, extra), snap);
}

const codes = (row: { issues: { code: string }[] }) => row.issues.map((issue) => issue.code);
const statuses = (result: ReturnType<typeof check>) => result.rows.map((row) => row.status);

// ---- helpers ----

describe('matchKey and the look-ups', () => {
  it('folds accents, case and blanks but keeps punctuation', () => {
    expect(matchKey('  Immeuble  À ')).toBe('immeuble a');
    expect(matchKey('Bât. B-2')).toBe('bat. b-2');
  });

  it.each([
    ['A1', false, 'u-a1'],
    ['a9', false, 'UNIT_ARCHIVED'],
    ['a9', true, 'u-a9'],
    ['Z', false, 'UNIT_NOT_FOUND'],
    ['', false, 'UNIT_AMBIGUOUS'],
  ])('findUnit %s (archived %s) → %s', (label, archived, expected) => {
    const unit = findUnit(snapshot().properties[0], label, archived);
    expect(unit.ok ? unit.value.id : unit.code).toBe(expected);
  });

  it.each([
    [{ email: 'AWA@mail.test' }, 't-awa'],
    [{ email: 'nobody@mail.test', lastName: 'Mensah', firstName: 'kofi' }, 't-kofi'],
    [{ lastName: 'Kofi Mensah' }, 't-kofi'],
    [{ lastName: 'mensah kofi' }, 't-kofi'],
    [{ email: 'old@mail.test' }, 'TENANT_NOT_FOUND'],
    [{}, 'TENANT_IDENTIFIER_REQUIRED'],
  ])('findTenant %j → %s', (ids, expected) => {
    const tenant = findTenant(snapshot(), ids);
    expect(tenant.ok ? tenant.value.id : tenant.code).toBe(expected);
  });

  it('findTenant answers TENANT_AMBIGUOUS for two namesakes', () => {
    const snap = snapshot();
    snap.tenants.push({ id: 't-kofi2', lastName: 'MENSAH', firstName: 'Kofi', email: 'k2@mail.test', phoneE164: null, archived: false });
    expect(findTenant(snap, { lastName: 'Mensah', firstName: 'Kofi' })).toEqual({ ok: false, code: 'TENANT_AMBIGUOUS' });
  });

  it.each([
    ['rita@mail.test', 'owner-1'],
    ['Houngbo Rita', 'owner-1'],
    ['sci lagune (sci)', 'owner-2'],
    ['Inconnu', 'OWNER_NOT_FOUND'],
  ])('findOwner %s → %s', (text, expected) => {
    const owner = findOwner(snapshot(), text);
    expect(owner.ok ? owner.value.id : owner.code).toBe(expected);
  });
});

// ---- properties ----

describe('properties rows', () => {
  const building = (label: string, rent = '100000') => ({ property_name: 'Immeuble A', unit_label: label, monthly_rent: rent, city: 'Cotonou' });

  it('groups rows whose names share a text key into one multi-unit property', () => {
    const rows = [building('A1'), { ...building('A2'), property_name: 'IMMEUBLE A' }, { ...building('A3'), property_name: 'immeuble  a' }];
    const result = check('properties', rows);
    expect(statuses(result)).toEqual(['create', 'create', 'create']);
    expect(result.batch.properties).toHaveLength(1);
    const property = result.batch.properties[0];
    expect(property.line).toBe(2);
    expect(property.input).toMatchObject({ name: 'Immeuble A', category: 'multi', propertyType: 'apartment_building', currency: 'XOF' });
    expect(property.input.units.map((unit) => [unit.label, unit.monthlyRentMinor])).toEqual([
      ['A1', 100000], ['A2', 100000], ['A3', 100000],
    ]);
  });

  it('puts the whole group in error when one row is unreadable', () => {
    const rows = [building('A1'), { ...building('A2', 'cent mille'), property_name: 'IMMEUBLE A' }, { ...building('A3'), property_name: 'immeuble  a' }];
    const result = check('properties', rows);
    expect(statuses(result)).toEqual(['error', 'error', 'error']);
    expect(codes(result.rows[1])).toEqual(['INVALID_AMOUNT']);
    for (const row of [result.rows[0], result.rows[2]]) {
      expect(row.issues).toEqual([expect.objectContaining({ code: 'GROUP_HAS_ERRORS', field: null, message: expect.stringContaining('(3)') })]);
    }
    expect(result.batch.properties).toEqual([]);
  });

  it.each<[string, Record<string, string>[], string[][]]>([
    ['a multi-unit type on one row without label', [{ property_name: 'Tour B', property_type: 'Immeuble d’habitation', city: 'Cotonou' }],
      [['MULTI_UNIT_LABEL_REQUIRED', 'MULTI_UNIT_MIN_TWO']]],
    ['two labels with a single type', [
      { property_name: 'Maison C', property_type: 'Appartement', unit_label: 'C1', city: 'Cotonou' },
      { property_name: 'Maison C', unit_label: 'C2', city: 'Cotonou' },
    ], [['MULTI_TYPE_MISMATCH'], ['MULTI_TYPE_MISMATCH']]],
    ['a type that matches nothing', [{ property_name: 'Case D', property_type: 'Château', city: 'Cotonou' }], [['UNKNOWN_OPTION']]],
    ['a unit type the property type refuses', [
      { property_name: 'Parking E', property_type: 'Parking', unit_type: 'Villa', city: 'Cotonou' },
    ], [['UNIT_TYPE_NOT_ALLOWED']]],
    ['a repeated label and a currency differing from the first row', [
      { property_name: 'Tour F', unit_label: 'F1', city: 'Cotonou' },
      { property_name: 'Tour F', unit_label: 'F2', city: 'Cotonou', currency: 'EUR' },
      { property_name: 'Tour F', unit_label: 'f1', city: 'Cotonou' },
    ], [['GROUP_HAS_ERRORS'], ['PROPERTY_FIELD_CONFLICT'], ['DUPLICATE_IN_FILE']]],
    ['a one-letter name, a negative rent and no city', [{ property_name: 'G', monthly_rent: '-5', city: '' }],
      [['TOO_SHORT', 'NEGATIVE', 'REQUIRED']]],
    ['the name of an archived property', [{ property_name: 'ancien entrepot', city: 'Cotonou' }], [['PROPERTY_ARCHIVED']]],
  ])('refuses %s', (_name, rows, expected) => {
    const result = check('properties', rows);
    expect(statuses(result).every((status) => status === 'error')).toBe(true);
    expect(result.rows.map(codes)).toEqual(expected);
    expect(result.batch.properties).toEqual([]);
  });

  it.each<[string, Record<string, string>, string, string]>([
    ['a new unit label', { property_name: 'résidence soleil', unit_label: 'B7', city: 'Cotonou' }, 'create', 'UNIT_ADDED'],
    ['an existing unit label', { property_name: 'Résidence Soleil', unit_label: 'a2', city: 'Cotonou' }, 'duplicate', 'UNIT_EXISTS'],
    ['no unit label', { property_name: 'Résidence Soleil', city: 'Cotonou' }, 'duplicate', 'PROPERTY_EXISTS'],
    ['an archived unit label', { property_name: 'Résidence Soleil', unit_label: 'A9', city: 'Cotonou' }, 'error', 'UNIT_ARCHIVED'],
    ['a single property again', { property_name: 'Villa Cocotier', unit_label: 'V2', city: 'Cotonou' }, 'duplicate', 'PROPERTY_EXISTS'],
  ])('on an existing property, %s', (_name, row, status, code) => {
    const result = check('properties', [row]);
    expect(result.rows[0].status).toBe(status);
    expect(codes(result.rows[0])).toEqual([code]);
    expect(result.batch.units).toEqual(
      status === 'create' ? [{ line: 2, propertyId: P_MULTI, input: expect.objectContaining({ label: 'B7' }) }] : [],
    );
  });

  it('reads the rent of a unit added to an existing property in that property’s currency', () => {
    const snap = snapshot();
    snap.properties[3].category = 'multi';
    const result = check('properties', [{ property_name: 'Studio Paris', unit_label: 'S2', monthly_rent: '650,50', city: 'Paris' }], {}, snap);
    expect(result.batch.units[0].input.monthlyRentMinor).toBe(65050);
  });

  it('under the manager profile requires the owner, also to add a unit, and assigns the found owner', () => {
    const result = check(
      'properties',
      [
        { property_name: 'Résidence Soleil', unit_label: 'B8', city: 'Cotonou', owner: '' },
        { property_name: 'Tour H', unit_label: 'H1', city: 'Cotonou', owner: '' },
        { property_name: 'Tour H', unit_label: 'H2', city: 'Cotonou', owner: 'Rita Houngbo' },
        { property_name: 'Tour K', unit_label: 'K1', city: 'Cotonou', owner: 'rita@mail.test' },
        { property_name: 'Tour K', unit_label: 'K2', city: 'Cotonou', owner: 'Rita Houngbo' },
        { property_name: 'Studio Paris', city: 'Paris', owner: 'Rita Houngbo' },
      ],
      { manager: true },
    );
    expect(result.rows.map((row) => [row.status, codes(row)])).toEqual([
      ['error', ['REQUIRED']],
      ['error', ['REQUIRED']],
      ['error', ['GROUP_HAS_ERRORS']],
      ['error', ['GROUP_HAS_ERRORS']],
      ['error', ['PROPERTY_FIELD_CONFLICT']],
      ['error', ['OWNER_MISMATCH']],
    ]);
    const ok = check('properties', [{ property_name: 'Tour L', city: 'Cotonou', owner: 'sci lagune' }], { manager: true });
    expect(ok.batch.properties[0]).toMatchObject({ ownerId: 'owner-2', input: { category: 'single', propertyType: 'apartment' } });
  });
});

// ---- example rows ----

describe('example rows', () => {
  it.each<[ImportEntity, Record<string, string>, string]>([
    ['properties', { property_name: 'EXEMPLE Résidence' }, 'ignored'],
    ['properties', { property_name: 'exemple' }, 'ignored'],
    ['properties', { property_name: 'Example Residence', unit_label: 'A1' }, 'ignored'],
    ['properties', { property_name: 'Exemplaire unique', city: 'Cotonou' }, 'create'],
    ['tenants', { last_name: 'Dossou', first_name: 'Aïcha', email: 'aicha@EXEMPLE.invalid' }, 'ignored'],
    ['owners', { name: 'EXEMPLE Propriétaire' }, 'ignored'],
  ])('%s %j is %s', (entity, row, status) => {
    const result = check(entity, [row]);
    expect(result.rows[0].status).toBe(status);
    if (status === 'ignored') expect(result.rows[0].issues.map((i) => [i.code, i.severity])).toEqual([['EXAMPLE_ROW', 'notice']]);
  });
});

// ---- tenants and owners ----

describe('tenants rows', () => {
  it('reports duplicates of the file and of the database, and namesakes', () => {
    const result = check('tenants', [
      { last_name: 'Zinsou', first_name: 'Marc', email: 'marc@mail.test' },
      { last_name: 'Zinsou', first_name: 'Marcel', email: 'MARC@mail.test' },
      { last_name: 'Adjovi', first_name: 'Léa' },
      { last_name: 'ADJOVI', first_name: 'Lea' },
      { last_name: 'Diallo', first_name: 'Binta', phone: '0197000001' },
      { last_name: 'Mensah', first_name: 'Kofi', phone: '0196000002' },
      { last_name: 'Mensah', first_name: 'Kofi' },
      { last_name: 'Ancien', first_name: 'Locataire', email: 'old@mail.test' },
      { last_name: 'Houénou', first_name: 'Paul', id_document_number: 'AB123' },
    ]);
    expect(result.rows.map((row) => [row.status, row.issues.map((i) => `${i.code}${i.message.endsWith(')') ? i.message.slice(i.message.lastIndexOf('(')) : ''}`)])).toEqual([
      ['create', []],
      ['error', ['DUPLICATE_IN_FILE(2)']],
      ['create', []],
      ['error', ['DUPLICATE_IN_FILE(4)']],
      ['duplicate', ['TENANT_EXISTS']],
      ['create', ['HOMONYM_CREATED']],
      ['duplicate', ['TENANT_EXISTS_NAME']],
      ['create', []],
      ['error', ['ID_TYPE_REQUIRED']],
    ]);
    expect(result.batch.tenants.map((t) => t.line)).toEqual([2, 4, 7, 9]);
    expect(result.batch.tenants[2].input).toEqual({ lastName: 'Mensah', firstName: 'Kofi', email: null, phoneE164: '+2290196000002', notes: null });
    expect(result.counts).toEqual({ total: 9, create: 4, duplicate: 2, ignored: 0, error: 3 });
  });
});

describe('cells the core would refuse', () => {
  it.each([
    ['a NUL in the last name', { last_name: 'Dos\u0000sou' }, 'last_name', 'INVALID_TEXT'],
    ['a BEL in the last name', { last_name: 'Dos\u0007sou' }, 'last_name', 'INVALID_TEXT'],
    ['a C1 control in the first name', { first_name: 'Aï\u0085cha' }, 'first_name', 'INVALID_TEXT'],
    ['a BEL in the notes', { notes: 'Payé\u0007 en avance' }, 'notes', 'INVALID_TEXT'],
    ['a last name past its bound', { last_name: 'D'.repeat(301) }, 'last_name', 'TOO_LONG(80)'],
    ['notes past the stored bound', { notes: 'x'.repeat(5001) }, 'notes', 'TOO_LONG(5000)'],
  ])('%s puts its row in error at that cell, before anything is sent', (_what, cells, field, code) => {
    const result = check('tenants', [
      { last_name: 'Zinsou', first_name: 'Marc' },
      { last_name: 'Dossou', first_name: 'Aïcha', ...cells },
    ]);
    const row = result.rows[1];
    expect(row.status).toBe('error');
    expect(row.issues.map((i) => `${i.field}:${i.code}${i.message.endsWith(')') ? i.message.slice(i.message.lastIndexOf('(')) : ''}`)).toEqual([`${field}:${code}`]);
    expect(result.batch.tenants.map((t) => t.line)).toEqual([2]);
  });

  it('keeps line breaks and tabs in the notes', () => {
    const result = check('tenants', [{ last_name: 'Dossou', first_name: 'Aïcha', notes: 'Payé\ten avance\r\nvoir dossier' }]);
    expect(result.rows[0].status).toBe('create');
  });
});

describe('tenants rows in a large file', () => {
  it('name the earliest accepted row that shares the e-mail, the phone or the name', () => {
    const result = check('tenants', [
      { last_name: 'Zinsou', first_name: 'Marc', phone: '0196000009' },
      { last_name: 'Adjovi', first_name: 'Léa', email: 'lea@mail.test' },
      { last_name: 'Autre', first_name: 'Nom', email: 'lea@mail.test', phone: '0196000009' },
      { last_name: 'Sans', first_name: 'Contact' },
      { last_name: 'SANS', first_name: 'contact', email: 'sans@mail.test' },
      { last_name: 'Sans', first_name: 'Contact' },
    ]);
    expect(result.rows.map((row) => [row.status, row.issues.map((i) => i.message.slice(i.message.lastIndexOf('(')))])).toEqual([
      ['create', []], ['create', []], ['error', ['(2)']], ['create', []], ['create', []], ['error', ['(5)']],
    ]);
  });

  it('in chunks: the same result, with the rows checked so far after each slice', async () => {
    const rows = Array.from({ length: 60 }, (_, i) => ({ last_name: `Nom${i % 50}`, first_name: 'Awa', email: `p${i % 55}@mail.test` }));
    const headers = ['last_name', 'first_name', 'email'];
    const table = { headers, rows: rows.map((row) => headers.map((key) => row[key as keyof typeof row])) };
    const ids = () => { let n = 0; return () => `id-${++n}`; };
    const whole = buildImportBatch(table, options('tenants', headers, { idFactory: ids() }), snapshot());
    const progress: [number, number][] = [];
    let pauses = 0;
    const chunked = await buildImportBatchInChunks(table, options('tenants', headers, { idFactory: ids() }), snapshot(), {
      onProgress: (checked, total) => progress.push([checked, total]),
      pause: async () => { pauses += 1; },
      sliceMs: 0,
    });
    expect(chunked).toEqual(whole);
    expect(whole.counts).toMatchObject({ create: 55, error: 5 });
    // One row per slice here: a pause after each, the count rising by one, the total at the end.
    expect(pauses).toBe(60);
    expect(progress.every(([, total]) => total === 60)).toBe(true);
    expect(progress.map(([checked]) => checked)).toEqual([0, ...Array.from({ length: 60 }, (_, i) => i + 1), 60]);
  });
});

describe('owners rows', () => {
  it('are refused outside the manager profile', () => {
    const result = check('owners', [{ name: 'Agossou', first_name: 'Jean' }]);
    expect(result.rows[0]).toMatchObject({ status: 'error', summary: 'Jean Agossou' });
    expect(codes(result.rows[0])).toEqual(['OWNER_REQUIRES_MANAGER']);
  });

  it('are created, or skipped when present, under the manager profile', () => {
    const result = check(
      'owners',
      [
        { name: 'Agossou', first_name: 'Jean', kind: 'Société', country_code: '' },
        { name: 'AGOSSOU', first_name: 'jean' },
        { name: 'Houngbo', first_name: 'Rita' },
        { name: 'Autre', email: 'RITA@mail.test' },
      ],
      { manager: true },
    );
    expect(result.rows.map((row) => [row.status, codes(row)])).toEqual([
      ['create', []],
      ['error', ['DUPLICATE_IN_FILE']],
      ['duplicate', ['OWNER_EXISTS']],
      ['duplicate', ['OWNER_EXISTS']],
    ]);
    expect(result.batch.owners[0].input).toMatchObject({ kind: 'company', name: 'Agossou', firstName: 'Jean', countryCode: null });
  });
});

// ---- leases ----

describe('leases rows', () => {
  const lease = (extra: Record<string, string> = {}) => ({
    property_name: 'Résidence Soleil', unit_label: 'A2', tenant_last_name: 'Mensah', tenant_first_name: 'Kofi',
    starts_on: '2026-03-10', monthly_rent: '150000', ...extra,
  });

  it.each([
    ['2026-03-10', '', '2026-06-01'],
    ['2026-07-01', '', '2026-07-01'],
    ['2026-03-10', '2026-04-01', '2026-04-01'],
  ])('a lease starting %s with tracking "%s" tracks rent from %s', (start, tracking, expected) => {
    const result = check('leases', [lease({ starts_on: start, charge_tracking_starts_on: tracking })]);
    expect(result.batch.leases[0].input.chargeTrackingStartsOn).toBe(expected);
  });

  it.each<[string, boolean, number, boolean]>([
    ['5', false, 500, true],
    ['', false, 500, false],
    ['0', false, 0, false],
    ['2,5', false, 250, true],
    ['0.05', true, 5, true],
  ])('a late fee of "%s" (numeric %s) gives %i basis points, enabled %s', (cell, numeric, bp, enabled) => {
    const headers = ['property_name', 'unit_label', 'tenant_last_name', 'starts_on', 'monthly_rent', 'late_fee_rate_percent'];
    const cells = ['Résidence Soleil', 'A2', 'Kofi Mensah', '2026-03-10', '150000', cell];
    const table = { headers, rows: [cells], numeric: [headers.map((_, i) => numeric && i === 5)] };
    const result = buildImportBatch(table, options('leases', headers), snapshot());
    expect(result.batch.leases[0].input).toMatchObject({ lateFeeBasisPoints: bp, lateFeeEnabled: enabled, lateFeeAfterDays: 30, dueDay: 5 });
  });

  it('carries the deposit charge and, with its receipt date, the deposit payment on "@lease"', () => {
    const result = check('leases', [
      lease({ security_deposit: '300000', deposit_received_on: '2026-03-10', deposit_method: 'Mobile money' }),
      lease({ unit_label: '', property_name: 'Villa Cocotier', security_deposit: '300000' }),
    ]);
    const [withReceipt, without] = result.batch.leases;
    expect(withReceipt.deposit?.charge).toMatchObject({
      leaseId: '@lease', category: 'deposit', amountMinor: 300000, dueDate: '2026-03-10', source: 'imported',
      description: 'Dépôt de garantie — Kofi Mensah', unitId: 'u-a2',
    });
    expect(withReceipt.deposit?.entry.lines.map((l) => [l.role, l.debitMinor, l.creditMinor, l.leaseId])).toEqual([
      ['tenant_receivable', 300000, 0, '@lease'],
      ['security_deposit_liability', 0, 300000, '@lease'],
    ]);
    expect(withReceipt.depositPayment).toMatchObject({
      payment: { leaseId: '@lease', tenantId: 't-kofi', method: 'mobile_money', amountMinor: 300000, receivedOn: '2026-03-10' },
      allocations: [{ chargeId: withReceipt.deposit?.charge.id, amountMinor: 300000 }],
      prepaymentMinor: 0,
    });
    expect(withReceipt.depositPayment?.entry.lines.map((l) => l.role)).toEqual(['mobile_money', 'tenant_receivable']);
    expect(without.deposit).not.toBeNull();
    expect(without.depositPayment).toBeNull();
    expect(result.rows[1].issues.map((i) => [i.code, i.field, i.severity])).toEqual([['DEPOSIT_NOT_RECEIVED', 'deposit_received_on', 'notice']]);
  });

  it.each<[string, Record<string, string>, string, string[]]>([
    ['ended before the active lease started', { unit_label: 'A1', starts_on: '2025-01-01', ends_on: '2025-12-31' }, 'create', ['LEASE_IMPORTED_ENDED']],
    ['ending after today on a unit with an active lease', { unit_label: 'A1', starts_on: '2025-01-01', ends_on: '2026-12-31' }, 'error', ['UNIT_HAS_ACTIVE_LEASE']],
    ['ending inside the active lease', { unit_label: 'A1', starts_on: '2025-01-01', ends_on: '2026-04-30' }, 'error', ['LEASE_OVERLAP']],
    ['the same tenant and start as a stored lease', { unit_label: 'A1', tenant_last_name: 'Diallo', tenant_first_name: 'Awa', starts_on: '2026-03-01' }, 'duplicate', ['LEASE_EXISTS']],
    ['a taken contract reference', { contract_reference: 'bail-2026-001' }, 'error', ['LEASE_REFERENCE_TAKEN']],
    ['an unavailable unit', { unit_label: 'A3' }, 'error', ['UNIT_UNAVAILABLE']],
    ['an unknown tenant', { tenant_last_name: 'Personne', tenant_first_name: 'Nul' }, 'error', ['TENANT_NOT_FOUND']],
    ['an unknown property', { property_name: 'Nulle Part' }, 'error', ['PROPERTY_NOT_FOUND']],
    ['an archived property', { property_name: 'Ancien Entrepôt', unit_label: '' }, 'error', ['PROPERTY_ARCHIVED_NO_ENTRY']],
    ['a unit left out on a multi-unit property', { unit_label: '' }, 'error', ['UNIT_AMBIGUOUS']],
    ['a deposit date without deposit, in the future', { deposit_received_on: '2026-07-01' }, 'error', ['DEPOSIT_DATE_WITHOUT_AMOUNT', 'PAYMENT_IN_FUTURE']],
    ['an end before its start, a due day of 32', { ends_on: '2026-03-01', due_day: '32' }, 'error', ['ENDS_BEFORE_START', 'OUT_OF_RANGE']],
    ['no rent', { monthly_rent: '0' }, 'error', ['MUST_BE_POSITIVE']],
  ])('a lease %s', (_name, extra, status, expected) => {
    const result = check('leases', [lease(extra)]);
    expect(result.rows[0].status).toBe(status);
    expect(codes(result.rows[0])).toEqual(expected);
    if (status === 'create') expect(result.batch.leases[0].endedOn).toBe('2025-12-31');
    else expect(result.batch.leases).toEqual([]);
  });

  it('refuses a second row overlapping an earlier row on the same unit', () => {
    const result = check('leases', [
      lease({ starts_on: '2025-01-01', ends_on: '2025-06-30' }),
      lease({ starts_on: '2025-06-01', ends_on: '2025-12-31' }),
      lease({ starts_on: '2025-07-01', ends_on: '2025-12-31' }),
    ]);
    expect(result.rows.map((row) => [row.status, row.issues.map((i) => i.message.slice(-3))])).toEqual([
      ['create', ['LEASE_IMPORTED_ENDED'].map(() => '30)')],
      ['error', ['(2)']],
      ['create', ['31)']],
    ]);
  });

  it('refuses a deposit dated in a closed period under the manager profile', () => {
    const snap = snapshot({
      ownerships: [{ propertyId: P_MULTI, ownerId: 'owner-1', startsOn: null, endsOn: null }],
      closings: [{ ownerId: 'owner-1', ownerName: 'Rita Houngbo', currency: 'XOF', periodStart: '2026-01-01', periodEnd: '2026-03-31' }],
    });
    const result = check('leases', [lease({ security_deposit: '100000', deposit_received_on: '2026-04-02' })], { manager: true }, snap);
    expect(result.rows[0].issues.map((i) => [i.field, i.code, i.message])).toEqual([
      ['starts_on', 'PERIOD_CLOSED', expect.stringContaining('(Rita Houngbo : 01/01/2026 → 31/03/2026)')],
    ]);
    // Dates in the review follow the user's language.
    const english = check('leases', [lease({ security_deposit: '100000', deposit_received_on: '2026-04-02' })], { manager: true, locale: 'en' }, snap);
    expect(english.rows[0].issues[0]?.message).toContain('(Rita Houngbo : 2026-01-01 → 2026-03-31)');
  });
});

// ---- history ----

describe('history rows', () => {
  const row = (type: string, date: string, amount: string, extra: Record<string, string> = {}) => ({
    row_type: type, property_name: 'Résidence Soleil', unit_label: 'A1', date, amount, ...extra,
  });

  it('creates the charges first and allocates a payment to them, keeping the rest as prepayment', () => {
    const result = check('history', [row('Encaissement', '2026-07-06', '200000'), row('Échéance', '2026-07-05', '150000')], { today: '2026-07-20' });
    const [charge] = result.batch.charges;
    expect(charge.line).toBe(3);
    expect(charge.charge).toMatchObject({
      leaseId: 'lease-a1', category: 'rent', periodStart: '2026-07-01', periodEnd: '2026-07-31', description: 'Loyer 2026-07',
      dueDate: '2026-07-05', source: 'imported',
    });
    expect(charge.entry.entryDate).toBe('2026-07-01');
    const [payment] = result.batch.payments;
    expect(payment.allocations).toEqual([{ chargeId: charge.charge.id, amountMinor: 150000 }]);
    expect(payment.prepaymentMinor).toBe(50000);
    expect(payment.payment).toMatchObject({ tenantId: 't-awa', leaseId: 'lease-a1', method: 'cash', receivedOn: '2026-07-06' });
    expect(payment.entry.lines.map((l) => [l.role, l.debitMinor, l.creditMinor])).toEqual([
      ['cash', 200000, 0], ['tenant_receivable', 0, 150000], ['tenant_prepayment', 0, 50000],
    ]);
    expect(result.rows[0].issues.map((i) => i.code)).toEqual(['PREPAYMENT']);
    expect(result.rows[0].issues[0].message).toContain('50\u202f000');
  });

  it('does not allocate a payment to a charge due in a later month', () => {
    const result = check('history', [row('Encaissement', '2026-07-06', '150000'), row('Échéance', '2026-08-05', '150000')], { today: '2026-08-20' });
    expect(result.batch.payments[0]).toMatchObject({ allocations: [], prepaymentMinor: 150000 });
  });

  it('allocates to stored open charges and lets a later payment see only what is left', () => {
    const snap = snapshot({
      charges: [{
        id: 'c-old', leaseId: 'lease-a1', unitId: 'u-a1', propertyId: P_MULTI, category: 'rent', description: 'Loyer 2026-05',
        dueDate: '2026-05-05', periodStart: '2026-05-01', amountMinor: 150000, amountPaidMinor: 50000, status: 'partially_paid', currency: 'XOF',
      }],
    });
    const result = check('history', [row('Encaissement', '2026-06-01', '60000', { reference: 'R1' }), row('Encaissement', '2026-06-02', '60000', { reference: 'R2' })], {}, snap);
    expect(result.batch.payments.map((p) => [p.allocations, p.prepaymentMinor])).toEqual([
      [[{ chargeId: 'c-old', amountMinor: 60000 }], 0],
      [[{ chargeId: 'c-old', amountMinor: 40000 }], 20000],
    ]);
  });

  it('books an opening balance against retained earnings and refuses a negative one', () => {
    const result = check('history', [row('Solde d’ouverture', '2026-05-31', '80000'), row('Solde', '2026-05-31', '-50000')]);
    expect(result.rows.map((r) => [r.status, codes(r)])).toEqual([['create', []], ['error', ['OPENING_BALANCE_NEGATIVE']]]);
    const [balance] = result.batch.charges;
    expect(balance.charge).toMatchObject({ category: 'other', description: 'Solde d’ouverture au 2026-05-31', periodStart: null });
    expect(balance.entry).toMatchObject({ sourceType: 'opening_balance', entryDate: '2026-05-31' });
    expect(balance.entry.lines.map((l) => [l.role, l.debitMinor, l.creditMinor])).toEqual([
      ['tenant_receivable', 80000, 0], ['retained_earnings', 0, 80000],
    ]);
  });

  it.each<[string, Record<string, string>, string, string[]]>([
    ['a utilities charge without lease', row('Échéance', '2026-05-05', '9000', { unit_label: 'A2', category: 'Charges' }), 'create', []],
    ['a rent charge without lease', row('Échéance', '2026-05-05', '9000', { unit_label: 'A2' }), 'error', ['RENT_NEEDS_LEASE']],
    ['a payment without lease', row('Encaissement', '2026-05-05', '9000', { unit_label: 'A2' }), 'error', ['LEASE_NOT_FOUND']],
    ['a payment in the future', row('Encaissement', '2026-06-21', '9000'), 'error', ['PAYMENT_IN_FUTURE']],
    ['a charge of zero', row('Échéance', '2026-05-05', '0'), 'error', ['MUST_BE_POSITIVE']],
    ['a period ending before it starts', row('Échéance', '2026-05-05', '9000', { period_start: '2026-05-10', period_end: '2026-05-01' }), 'error', ['ENDS_BEFORE_START']],
    ['a charge on an archived unit', row('Échéance', '2026-05-05', '9000', { unit_label: 'A9', category: 'Autre' }), 'create', []],
  ])('%s', (_name, cells, status, expected) => {
    const result = check('history', [cells]);
    expect([result.rows[0].status, codes(result.rows[0])]).toEqual([status, expected]);
  });

  it('skips what is already stored and refuses what the file repeats', () => {
    const snap = snapshot({
      charges: [
        { id: 'c-1', leaseId: 'lease-a1', unitId: 'u-a1', propertyId: P_MULTI, category: 'rent', description: 'Loyer 2026-04', dueDate: '2026-04-05',
          periodStart: '2026-04-01', amountMinor: 150000, amountPaidMinor: 150000, status: 'paid', currency: 'XOF' },
        { id: 'c-2', leaseId: 'lease-a1', unitId: 'u-a1', propertyId: P_MULTI, category: 'utilities', description: 'Eau', dueDate: '2026-04-10',
          periodStart: '2026-04-01', amountMinor: 5000, amountPaidMinor: 0, status: 'cancelled', currency: 'XOF' },
      ],
      payments: [{ id: 'p-1', leaseId: 'lease-a1', unitId: 'u-a1', propertyId: P_MULTI, amountMinor: 150000, receivedOn: '2026-04-06', reference: null, status: 'confirmed' }],
    });
    const result = check('history', [
      row('Échéance', '2026-04-05', '150000'),
      row('Échéance', '2026-04-10', '5000', { category: 'Charges', period_start: '2026-04-01' }),
      row('Encaissement', '2026-04-06', '150000'),
      row('Échéance', '2026-05-05', '150000'),
      row('Échéance', '2026-05-05', '150000'),
    ], {}, snap);
    expect(result.rows.map((r) => [r.status, codes(r)])).toEqual([
      ['duplicate', ['CHARGE_EXISTS']],
      ['duplicate', ['CHARGE_PERIOD_TAKEN']],
      ['duplicate', ['PAYMENT_EXISTS']],
      ['create', []],
      ['error', ['DUPLICATE_IN_FILE', 'DUPLICATE_IN_FILE']],
    ]);
  });

  it('skips a rent whose period is already charged on the lease, whatever its description', () => {
    const snap = snapshot({
      charges: [{ id: 'c-1', leaseId: 'lease-a1', unitId: 'u-a1', propertyId: P_MULTI, category: 'rent', description: 'Loyer avril',
        dueDate: '2026-04-05', periodStart: '2026-04-01', amountMinor: 150000, amountPaidMinor: 0, status: 'overdue', currency: 'XOF' }],
    });
    const result = check('history', [row('Échéance', '2026-04-20', '140000', { description: 'Autre loyer' })], {}, snap);
    expect([result.rows[0].status, codes(result.rows[0])]).toEqual(['duplicate', ['CHARGE_EXISTS']]);
  });

  it('keeps the original receipt number in the payment notes', () => {
    const result = check('history', [row('Encaissement', '2026-06-01', '1000', { receipt_number: '0042', notes: 'Versé au guichet' })]);
    expect(result.batch.payments[0].payment.notes).toBe('Versé au guichet — Reçu d’origine n° 0042');
    expect(result.batch.payments[0].entry.description).toBe('Encaissement importé — A1');
  });
});

// ---- expenses ----

describe('expenses rows', () => {
  const expense = (extra: Record<string, string> = {}) => ({
    property_name: 'Villa Cocotier', date: '2026-06-21', category: 'Entretien', description: 'Pompe', amount: '45000', ...extra,
  });

  it('refuses a paid expense dated tomorrow and books an unpaid one as payable', () => {
    const result = check('expenses', [expense({ paid_with: 'Espèces' }), expense({ description: 'Pompe à eau' })]);
    expect(result.rows.map((r) => [r.status, codes(r)])).toEqual([['error', ['EXPENSE_PAID_IN_FUTURE']], ['create', []]]);
    expect(result.rows[0]!.issues[0]!.message).toBe(
      'Une dépense réglée ne peut pas être datée après aujourd’hui : laissez « Moyen de règlement » vide pour une dépense à venir. (21/06/2026)',
    );
    expect(result.rows[0]!.summary).toContain(' · 21/06/2026 · ');
    const [row] = result.batch.expenses;
    expect(row.expense).toMatchObject({ propertyId: P_SINGLE, paidOn: null, paidWith: null, currency: 'XOF', unitId: null });
    expect(row.entry.lines.map((l) => [l.role, l.debitMinor, l.creditMinor])).toEqual([
      ['expense_maintenance', 45000, 0], ['supplier_payable', 0, 45000],
    ]);
    expect(row.entry.lines[0].accountCode).not.toBe('');
  });

  it('skips an expense already stored and refuses a repeated row', () => {
    const snap = snapshot({ expenses: [{ id: 'e-1', propertyId: P_SINGLE, incurredOn: '2026-06-01', amountMinor: 45000, description: 'POMPE', voided: false }] });
    const result = check('expenses', [expense({ date: '2026-06-01' }), expense({ date: '2026-06-02' }), expense({ date: '2026-06-02' })], {}, snap);
    expect(result.rows.map((r) => [r.status, codes(r)])).toEqual([
      ['duplicate', ['EXPENSE_EXISTS']], ['create', []], ['error', ['DUPLICATE_IN_FILE']],
    ]);
  });
});

describe('missing columns', () => {
  it('marks every row when a required column is not mapped', () => {
    const result = check('expenses', [{ property_name: 'Villa Cocotier', date: '2026-06-01', description: 'Pompe', amount: '1' }]);
    expect(result.rows[0].issues.map((i) => [i.field, i.code])).toContainEqual(['category', 'COLUMN_MISSING']);
    expect(result.rows[0].status).toBe('error');
  });
});
