import { auditTexts } from '../lib/texts/audit';
import type { AuditEvent } from '../lib/wire/audit';
import {
  actionLabel, auditCsv, byteSize, detailPairs, entityLabel, formatInstant, readableFallback, renderValue, shorten,
  summaryLine, zoneDescription,
} from './auditFormat';

const NNBSP = '\u202f';
const NBSP = '\u00a0';
const UUID = '0b6e11aa-2222-4333-8444-555566667777';
const HASH = 'ab'.repeat(32);

function event(over: Partial<AuditEvent> = {}): AuditEvent {
  return {
    id: 1, entityType: 'payment', entityId: null, action: 'recorded', actor: 'local_user',
    occurredAt: '2026-03-01T09:15:02.123Z', detailsJson: '{}', entityCurrency: null, entityLabel: null, ...over,
  };
}

test('labels and their readable fallbacks', () => {
  expect(readableFallback('monthlyRentMinor')).toBe('Monthly rent');
  expect(readableFallback('re_keyed')).toBe('Re keyed');
  expect(entityLabel('widget', 'fr')).toBe('Widget');
  expect(actionLabel('widget', 're_keyed', 'fr')).toBe('Widget · re keyed');
  expect(actionLabel('payment', 'reversed', 'en')).toBe('Payment reversed');
  expect(entityLabel('owner_closing', 'fr')).toBe('Arrêté de période');
});

test('shortening and byte sizes', () => {
  expect(shorten(HASH, 10, 6)).toBe('abababababab'.slice(0, 10) + '…' + 'ababab');
  expect(shorten('a'.repeat(17), 10, 6)).toBe('a'.repeat(17));
  expect(shorten('abcdefghijklmnopqrstuvwxyz', 8, 0)).toBe('abcdefgh');
  expect(byteSize(1536, 'fr')).toBe('1,5 Ko');
  expect(byteSize(1536, 'en')).toBe('1.5 KB');
  expect(byteSize(512, 'en')).toBe('512 B');
});

describe('the value rules, first match decides', () => {
  const cases: [string, string, unknown, string, string | null, 'fr' | 'en', { kind: string; text: string; copy?: string } | null][] = [
    ['1 since null', 'since', null, 'lease', null, 'fr', { kind: 'text', text: 'l’origine' }],
    ['2 null hidden', 'name', null, 'lease', null, 'fr', null],
    ['2 empty text hidden', 'name', '', 'lease', null, 'fr', null],
    ['3 money', 'monthlyRentMinor', 150000, 'lease', 'XOF', 'fr', { kind: 'money', text: `150${NNBSP}000${NBSP}FCFA` }],
    ['3 money without currency', 'amountMinor', 1500, 'x', null, 'fr', { kind: 'money', text: `1${NNBSP}500 (devise inconnue)` }],
    ['4 fee rate', 'feeBasisPoints', 850, 'mandate', null, 'fr', { kind: 'number', text: '8,5 %' }],
    ['4 fee rate, English', 'feeBasisPoints', 850, 'mandate', null, 'en', { kind: 'number', text: '8.5 %' }],
    ['5 deposits', 'depositsTransferred', [{ amountMinor: 1000, currency: 'EUR' }, { currency: 'XOF' }], 'property', null, 'en',
      { kind: 'list', text: `10.00${NBSP}€, 0${NBSP}FCFA` }],
    ['5 no deposits', 'depositsTransferred', [], 'property', null, 'en', null],
    ['6 bytes', 'bytes', 2048, 'database', null, 'en', { kind: 'number', text: '2 KB' }],
    ['7 boolean', 'encrypted', true, 'database', null, 'fr', { kind: 'bool', text: 'Oui' }],
    ['8 number', 'count', 12345, 'draft', null, 'en', { kind: 'number', text: '12,345' }],
    ['9 same city hidden', 'city', { from: 'Cotonou', to: 'Cotonou' }, 'property', null, 'fr', null],
    ['9 new city', 'city', { from: null, to: 'Porto-Novo' }, 'property', null, 'fr', { kind: 'text', text: '— → Porto-Novo' }],
    ['10 property type', 'propertyType', { from: 'villa', to: 'house' }, 'property', null, 'en', { kind: 'text', text: 'Villa → House' }],
    ['13 changes', 'changes', [{ field: 'name', from: 'A', to: 'B' }, { field: 'acquisitionDate', from: null, to: '2026-03-01' }],
      'property', null, 'fr', { kind: 'list', text: 'Nom : A → B ; Date d’acquisition : — → 01/03/2026' }],
    ['13 changes of money', 'changes', [{ field: 'worksMinor', from: 100, to: 250 }], 'property', 'EUR', 'en',
      { kind: 'list', text: `Improvement works : 1.00${NBSP}€ → 2.50${NBSP}€` }],
    ['14 lease decisions', 'leaseDecisions', [{ leaseId: UUID, decision: 'end' }], 'property', null, 'fr', { kind: 'list', text: '0b6e11aa clos' }],
    ['15 fields', 'fields', ['someField'], 'tenant', null, 'en', { kind: 'list', text: 'Some field' }],
    ['16 other list', 'tags', [1, { a: 2 }], 'x', null, 'en', { kind: 'list', text: '1, {"a":2}' }],
    ['17 other object', 'limits', { amountMinor: 5, note: null }, 'x', null, 'en', { kind: 'text', text: 'Amount : 5' }],
    ['17 empty object hidden', 'limits', { note: null }, 'x', null, 'en', null],
    ['18 error', 'error', 'disk full', 'updates', null, 'en', { kind: 'technical', text: 'disk full' }],
    ['18 hash beats path', 'path', HASH, 'database', null, 'en', { kind: 'hash', text: shorten(HASH, 10, 6), copy: HASH }],
    ['18 path', 'backupPath', '/x/y.sqlite', 'database', null, 'en', { kind: 'path', text: '/x/y.sqlite' }],
    ['18 identifier', 'paymentId', UUID, 'payment', null, 'en', { kind: 'id', text: '0b6e11aa', copy: UUID }],
    ['18 identifier that is no UUID', 'paymentId', 'P-1', 'payment', null, 'en', { kind: 'text', text: 'P-1' }],
    ['18 kind', 'kind', 'stamp', 'organization', null, 'fr', { kind: 'text', text: 'Cachet' }],
    ['18 profile', 'profile', 'manager', 'organization', null, 'en', { kind: 'text', text: 'Manager for third parties' }],
    ['18 result', 'result', 'error:  timed out ', 'updates', null, 'fr', { kind: 'text', text: 'Échec : timed out' }],
    ['18 method', 'method', 'cash', 'payment', null, 'fr', { kind: 'text', text: 'Espèces' }],
    ['18 date', 'on', '2026-02-28', 'x', null, 'fr', { kind: 'date', text: '28/02/2026' }],
    ['18 not a date', 'on', '2026-02-30', 'x', null, 'fr', { kind: 'text', text: '2026-02-30' }],
    ['18 instant', 'at', '2026-03-01T10:00:00.000Z', 'x', null, 'fr', { kind: 'instant', text: '2026-03-01T10:00:00.000Z' }],
    ['18 free text', 'description', 'Fuite', 'expense', null, 'fr', { kind: 'free', text: 'Fuite' }],
  ];
  test.each(cases)('%s', (_name, key, value, entity, currency, locale, expected) => {
    expect(renderValue(key, value as never, entity, currency, locale)).toEqual(expected);
  });
});

test('detail pairs skip the currency and end with the identifier', () => {
  const pairs = detailPairs(event({ entityId: UUID, detailsJson: '{"amountMinor":150000,"currency":"XOF","sha256":"' + HASH + '"}' }), 'fr', 'Africa/Porto-Novo');
  expect(pairs.map((p) => [p.key, p.label, p.value.text])).toEqual([
    ['amountMinor', 'Montant', `150${NNBSP}000${NBSP}FCFA`],
    ['sha256', 'Empreinte SHA-256', shorten(HASH, 10, 6)],
    ['entityId', 'Identifiant', '0b6e11aa'],
  ]);
  for (const text of ['[1,2]', 'null', 'not json']) expect(detailPairs(event({ detailsJson: text }), 'fr', null)).toEqual([]);
});

test('the summary line keeps the first four facts', () => {
  expect(summaryLine(event({ detailsJson: '{"amountMinor":150000,"currency":"XOF"}' }), 'fr')).toBe(`Encaissement enregistré — 150${NNBSP}000${NBSP}FCFA`);
  expect(summaryLine(event({ detailsJson: 'null', entityLabel: 'REC-1' }), 'en')).toBe('Payment recorded — REC-1');
  expect(summaryLine(event({
    entityType: 'import', action: 'batch_imported',
    detailsJson: '{"owners":1,"properties":2,"units":3,"tenants":4,"leases":5,"charges":6}',
  }), 'en')).toBe('Batch import — 1 owners, 2 properties, 3 units, 4 tenants');
});

test('instants and the zone in the organization’s zone', () => {
  expect(formatInstant('2026-02-28T23:00:00.000Z', 'fr', 'Africa/Porto-Novo')).toBe('01/03/2026 00:00:00');
  expect(formatInstant('yesterday', 'fr', 'Africa/Porto-Novo')).toBe('yesterday');
  expect(zoneDescription('Africa/Porto-Novo')).toBe('Africa/Porto-Novo, UTC+1');
  expect(zoneDescription('Mars/Olympus')).toBe('Mars/Olympus');
});

test('the CSV keeps whole checksums, quotes a lone CR and ends rows with LF', () => {
  const csv = auditCsv([event({ entityId: 'p-1', entityType: 'property', action: 'updated', detailsJson: `{"note":"a\\rb","sha256":"${HASH}"}` })], 'en', 'Africa/Porto-Novo');
  expect(csv).toBe('\uFEFFDate and time;Time zone;Entity;Event;Details;Identifier;Code\n'
    + `01/03/2026, 10:15:02;Africa/Porto-Novo, UTC+1;Property;Property updated;"Note : a\rb | SHA-256 checksum : ${HASH}";p-1;property/updated\n`);
});

test('every audit key has both languages and none is defined twice', () => {
  const keys = Object.keys(auditTexts.fr);
  expect(keys.filter((key) => key.startsWith('audit.'))).toHaveLength(275);
  expect(Object.keys(auditTexts.en)).toEqual(keys);
  for (const key of keys) expect(auditTexts.en[key]).not.toBe('');
});
