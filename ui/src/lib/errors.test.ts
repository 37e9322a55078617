import { describe, expect, it, vi } from 'vitest';
import {
  codeMessages,
  containedCodeMessages,
  describeError,
  errorMessage,
  notFoundMessages,
  parseFieldError,
  validatorMessages,
} from './errors';
import type { PartialTextTable } from './texts';

// Rule texts that other features own, standing in for their tables here.
vi.mock('./texts', async (importOriginal) => {
  const original = await importOriginal<typeof import('./texts')>();
  const features: PartialTextTable = {
    fr: {
      'error.PERIOD_CLOSED': 'Période close pour {owner} du {start} au {end}.',
      'error.MANDATE_IN_CLOSED_PERIOD.detail': 'Le mandat touche une période close (jusqu’au {detail}).',
      'error.OWNER_HAS_PROPERTIES.detail': 'Ce propriétaire a encore {detail} bien(s).',
      'error.OWNER_IS_SELF': 'Le propriétaire principal ne peut pas être archivé.',
    },
    en: {
      'error.PERIOD_CLOSED': 'Period closed for {owner} from {start} to {end}.',
      'error.MANDATE_IN_CLOSED_PERIOD.detail': 'The mandate touches a closed period (until {detail}).',
      'error.OWNER_HAS_PROPERTIES.detail': 'This owner still has {detail} property(ies).',
      'error.OWNER_IS_SELF': 'The main owner cannot be archived.',
    },
  };
  return { ...original, partialTextTables: [...original.partialTextTables, features] };
});

const code = (key: string) => codeMessages.find((r) => key === r.key)!;
const contained = (n: number) => containedCodeMessages[n - 1]!;

describe('tables', () => {
  it('keeps the given rows first, in order, and the added ones at the end', () => {
    expect(codeMessages).toHaveLength(17);
    expect(codeMessages[15]!.key).toBe('LOCKED');
    expect(codeMessages[16]!.key).toBe('CONFLICT:RECEIPT_NUMBER');
    expect(notFoundMessages.map((r) => r.key)).toEqual(['organization', 'property', 'unit', 'tenant', 'lease', 'payment', 'owner']);
    expect(validatorMessages.slice(0, 21).map((r) => r.key)[20]).toBe('DUPLICATE_ALLOCATION');
    expect(validatorMessages.slice(21).map((r) => r.key)).toEqual([
      'INVALID_MINOR_AMOUNT', 'NON_FINITE_VALUE', 'INVALID_BASIS_POINTS', 'INVALID_DAY_COUNT', 'INVALID_MONTH_COUNT',
      'INVALID_MONTH_KEY', 'INVALID_FISCAL_START', 'INVALID_RANGE', 'INVALID_DUE_DAY',
      'ALLOCATION_TOTAL_MISMATCH', 'INVALID_WITHHELD_AMOUNT', 'INVALID_TRANSFER_AMOUNT', 'NOT_AN_EXPENSE_ENTRY',
      'INVALID_LINE_AMOUNT', 'NEGATIVE_LINE_AMOUNT', 'LINE_MUST_BE_DEBIT_XOR_CREDIT', 'UNBALANCED_ENTRY',
      'UNKNOWN_ACCOUNT_ROLE', 'MISSING_FX_RATE', 'INVALID_AGING_BOUNDS', 'AMBIGUOUS_AMOUNT',
      'LANDLORD_REQUIRED', 'INVALID_SETTLEMENT', 'INVALID_PREPAYMENT',
    ]);
    expect(containedCodeMessages).toHaveLength(123);
    expect(contained(115).key).toBe('DATABASE_MISSING');
    expect(contained(116).key).toBe('BACKUP_TARGET_INVALID');
    expect(contained(117).key).toBe('IMPORT_WORKBOOK_TOO_LARGE');
    expect(containedCodeMessages.slice(117).map((r) => r.key)).toEqual([
      'BACKUP_IS_CURRENT_DATABASE', 'PATH_NOT_ABSOLUTE', 'TARGET_NOT_FILE', 'TARGET_PROTECTED', 'SOURCE_NOT_FILE',
      'TARGET_EXISTS',
    ]);
    expect(contained(1).key).toBe('PROPERTY_HAS_HISTORY');
    expect(contained(66).key).toBe('DUPLICATE_PAYMENT');
    expect(contained(67).key).toBe('unit already has an active lease');
    expect(contained(79).key).toBe('invalid currency code');
    expect(contained(80).key).toBe('unsupported accounting standard');
    expect(contained(81).key).toBe('TEXT_TARGET_NOT_FILE');
    expect(contained(82).key).toBe('CURRENCY_NOT_ISO');
    expect(contained(89).key).toBe('UNIT_REMOVAL_BREAKS_MULTI');
  });
  it('describes the refusals of the journal, the rates and the text files', () => {
    expect(describeError('INVARIANT:TEXT_TARGET_NOT_FILE', 'en').message).toBe(
      'This path is a link or a folder, not a file: choose another file name.');
    expect(describeError('INVARIANT:FX_SAME_CURRENCY', 'fr').message).toBe('Un taux de change relie deux devises différentes.');
    expect(describeError('INVARIANT:IMPORT_WORKBOOK_TOO_LARGE', 'fr').message).toMatch(/^Ce classeur contient trop de cellules.*découpez-le/);
    expect(describeError('INVARIANT:IMPORT_WORKBOOK_TOO_LARGE', 'en').message).toMatch(/^This workbook holds too many cells.*split it/);
    expect(describeError('INVARIANT:CURRENCY_NOT_ISO:ZZZ', 'en').message).toMatch(/ISO 4217/);
    expect(describeError('INVARIANT:a journal entry needs at least two lines', 'en').message).toBe(
      'A journal entry needs at least two lines: operation refused.');
    expect(describeError('INVARIANT:journal totals out of range', 'fr').message).toBe(
      'Les totaux de l’écriture comptable dépassent la limite permise : opération refusée.');
  });
  it('describes the refusals of the values at the door and of entries that are not their records', () => {
    const cases: [string, RegExp][] = [
      ['INVARIANT:INVALID_TEXT:lastName', /character that is not allowed/],
      ['INVARIANT:TOO_LONG:label|300', /at most 300 characters/],
      ['INVARIANT:AMOUNT_OUT_OF_RANGE:amountMinor', /^Amount too large\.$/],
      ['INVARIANT:PAYMENT_ENTRY_MISMATCH', /payment entry does not match the payment/],
      ['INVARIANT:CHARGE_ENTRY_MISMATCH', /charge entry does not match the charge/],
      ['INVARIANT:EXPENSE_ENTRY_MISMATCH', /expense entry does not match the expense/],
      ['INVARIANT:REVERSAL_ENTRY_MISMATCH', /reversal entry does not match the payment/],
    ];
    for (const [error, message] of cases) expect(describeError(error, 'en').message, error).toMatch(message);
    expect(describeError('INVARIANT:REVERSAL_ENTRY_MISMATCH', 'fr').message).toMatch(
      /contre-passation ne correspond pas à l’encaissement/);
  });
  it('has a French and an English text on every row', () => {
    for (const r of [...codeMessages, ...notFoundMessages, ...validatorMessages, ...containedCodeMessages]) {
      expect(r.fr, r.key).not.toBe('');
      expect(r.en, r.key).not.toBe('');
      expect(r.fr, r.key).not.toBe(r.key);
    }
  });
});

describe('parseFieldError', () => {
  it.each([
    ['CONFLICT:UNIT_LABEL|UNIQUE constraint failed', { code: 'CONFLICT:UNIT_LABEL', field: 'label', extra: null }],
    ['CONFLICT:TENANT_PHONE', { code: 'CONFLICT:TENANT_PHONE', field: 'phoneE164', extra: null }],
    ['INVARIANT:TOO_SHORT:reason|5', { code: 'TOO_SHORT', field: 'reason', extra: '5' }],
    ['INVARIANT: OUT_OF_RANGE:dueDay', { code: 'OUT_OF_RANGE', field: 'dueDay', extra: null }],
    ['INVALID:CHECK:rate|CHECK constraint failed: rate > 0', { code: 'CHECK', field: 'rate', extra: 'CHECK constraint failed: rate > 0' }],
    ['  INVARIANT:X:endsOn|a|b  ', { code: 'X', field: 'endsOn', extra: 'a|b' }],
  ])('%j names a field', (s, f) => {
    expect(parseFieldError(s)).toEqual(f);
  });
  it.each([
    'INVARIANT:IMPORT_ROW:12|REQUIRED:lastName',
    'INVARIANT:OWNER_HAS_PROPERTIES:2',
    'INVARIANT:  TOO_SHORT:reason',
    'INVARIANT:TOO_SHORT:Reason',
    'INVARIANT:TOO_SHORT:re-ason',
    'REQUIRED:lastName',
    'LOCKED',
  ])('%j names no field', (s) => {
    expect(parseFieldError(s)).toBeNull();
  });
});

describe('describeError', () => {
  const fieldError = (label: string, message: string) => `« ${label} » — ${message}`;
  const cases: [string, string, 'fr' | 'en', string, string | null][] = [
    ['LOCKED', 'LOCKED', 'fr', 'La base est verrouillée : saisissez votre mot de passe.', null],
    ['LOCKED with blanks', ' \n LOCKED \n', 'fr', 'La base est verrouillée : saisissez votre mot de passe.', null],
    ['SQLITE', 'SQLITE|disk I/O error', 'fr', 'Erreur de base de données.', 'disk I/O error'],
    ['unit label conflict', 'CONFLICT:UNIT_LABEL|UNIQUE constraint failed: property_units.property_id, property_units.label', 'fr',
      code('CONFLICT:UNIT_LABEL').fr, 'UNIQUE constraint failed: property_units.property_id, property_units.label'],
    ['unknown conflict', 'CONFLICT:SOMETHING|UNIQUE constraint failed: x.y', 'fr', 'CONFLICT:SOMETHING|UNIQUE constraint failed: x.y', null],
    ['required with column', 'INVALID:REQUIRED:lastName|NOT NULL constraint failed: tenants.last_name', 'fr',
      fieldError('Nom', 'Ce champ est obligatoire.'), 'INVALID:REQUIRED:lastName|NOT NULL constraint failed: tenants.last_name'],
    ['check with column', 'INVALID:CHECK:rate|CHECK constraint failed: rate > 0', 'fr',
      fieldError('Taux', code('INVALID:CHECK').fr), 'INVALID:CHECK:rate|CHECK constraint failed: rate > 0'],
    ['too short', 'INVARIANT:TOO_SHORT:reason|5', 'fr', fieldError('Motif', 'Trop court : au moins 5 caractères.'),
      'INVARIANT:TOO_SHORT:reason|5'],
    ['too long', 'INVARIANT:TOO_LONG:description|200', 'en', '“Description” — Too long: at most 200 characters.',
      'INVARIANT:TOO_LONG:description|200'],
    ['due day out of range', 'INVARIANT:OUT_OF_RANGE:dueDay', 'fr',
      fieldError('Jour d’échéance', 'Le jour d’échéance doit être compris entre 1 et 31.'), 'INVARIANT:OUT_OF_RANGE:dueDay'],
    ['out of range, no specific text', 'INVARIANT:OUT_OF_RANGE:amountMinor', 'fr',
      fieldError('Montant', 'Cette valeur sort des limites permises.'), 'INVARIANT:OUT_OF_RANGE:amountMinor'],
    ['unknown value without label', 'INVARIANT:UNKNOWN_VALUE:kind', 'fr', 'Valeur inconnue : choisissez-la dans la liste.',
      'INVARIANT:UNKNOWN_VALUE:kind'],
    ['mandate in closed period', 'INVARIANT:MANDATE_IN_CLOSED_PERIOD:endsOn|2026-03-31', 'fr',
      'Le mandat touche une période close (jusqu’au 31/03/2026).', 'INVARIANT:MANDATE_IN_CLOSED_PERIOD:endsOn|2026-03-31'],
    ['mandate in closed period, English', 'INVARIANT:MANDATE_IN_CLOSED_PERIOD:endsOn|2026-03-31', 'en',
      'The mandate touches a closed period (until 2026-03-31).', 'INVARIANT:MANDATE_IN_CLOSED_PERIOD:endsOn|2026-03-31'],
    ['owner has properties', 'INVARIANT:OWNER_HAS_PROPERTIES:2', 'fr', 'Ce propriétaire a encore 2 bien(s).', 'OWNER_HAS_PROPERTIES:2'],
    ['owner is self', 'INVARIANT:OWNER_IS_SELF', 'fr', 'Le propriétaire principal ne peut pas être archivé.', 'OWNER_IS_SELF'],
    ['duplicate payment', 'INVARIANT:DUPLICATE_PAYMENT:0b6e-11', 'fr', contained(66).fr, 'DUPLICATE_PAYMENT:0b6e-11'],
    ['rule sentence', 'INVARIANT:allocation of 500 exceeds outstanding 400', 'en', contained(68).en,
      'allocation of 500 exceeds outstanding 400'],
    ['earlier fragment wins', 'INVARIANT:LEASE_NOT_ACTIVE: lease is not active', 'en', contained(8).en,
      'LEASE_NOT_ACTIVE: lease is not active'],
    ['unknown rule', 'INVARIANT:SOMETHING_NEW', 'fr', 'SOMETHING_NEW', 'SOMETHING_NEW'],
    ['property not found', 'NOT_FOUND:property', 'fr', 'Bien introuvable ou archivé.', 'NOT_FOUND:property'],
    ['no owner on the date', 'NOT_FOUND:owner', 'fr',
      'Aucun propriétaire ne détient ce bien à la date du document. Complétez l’historique des propriétaires du bien dans l’écran Biens (« Changer de propriétaire »), puis recommencez.', 'NOT_FOUND:owner'],
    ['no owner on the date, English', 'NOT_FOUND:owner x|y', 'en',
      'No owner holds this property on the document’s date. Complete the property’s ownership history in the Properties screen (“Change owner”), then try again.', 'NOT_FOUND:owner x'],
    ['another entity not found', 'NOT_FOUND:mandate', 'fr', 'Élément introuvable.', 'NOT_FOUND:mandate'],
    ['import row field', 'INVARIANT:IMPORT_ROW:12|REQUIRED:lastName', 'fr',
      'Import annulé (rien n’a été enregistré). Ligne 12 : ' + fieldError('Nom', 'Ce champ est obligatoire.'),
      'INVARIANT:IMPORT_ROW:12|REQUIRED:lastName'],
    ['import row not found', 'INVARIANT:IMPORT_ROW:7|NOT_FOUND:tenant', 'fr',
      'Import annulé (rien n’a été enregistré). Ligne 7 : Locataire introuvable.', 'INVARIANT:IMPORT_ROW:7|NOT_FOUND:tenant'],
    ['import row, English', 'INVARIANT:IMPORT_ROW:3|SQLITE|boom', 'en',
      'Import cancelled (nothing was saved). Line 3: Database error.', 'INVARIANT:IMPORT_ROW:3|SQLITE|boom'],
    ['closed period', 'INVARIANT:PERIOD_CLOSED:2026-01-01|2026-03-31|Awa Diallo', 'fr',
      'Période close pour Awa Diallo du 01/01/2026 au 31/03/2026.', 'INVARIANT:PERIOD_CLOSED:2026-01-01|2026-03-31|Awa Diallo'],
    ['deposit total', 'INVARIANT:DEPOSIT_TOTAL_MISMATCH:100:90', 'en',
      'Refund plus withholding must equal exactly the remaining collected deposit.', 'DEPOSIT_TOTAL_MISMATCH:100:90'],
    ['lease overlap', 'INVARIANT:LEASE_OVERLAP:2026-06-30', 'fr',
      'Un autre bail couvre déjà cette unité jusqu’au 30/06/2026. Choisissez une date de début postérieure, ou annulez le bail précédent s’il a été créé par erreur.',
      'LEASE_OVERLAP:2026-06-30'],
    ['money code', 'INVALID_MONEY_AMOUNT', 'fr', 'Montant invalide. Exemple : 150000 ou 1 234,56.', null],
    ['validator code on a field', 'INVARIANT:TOO_MANY_DECIMALS:monthlyRentMinor', 'fr', 'Trop de décimales pour cette devise.', null],
    ['validator prefix', 'INVALID_ISO_DATE: 2026-02-30', 'fr', 'Date invalide.', 'INVALID_ISO_DATE: 2026-02-30'],
    ['currency mismatch', 'CURRENCY_MISMATCH:XOF:EUR', 'en', 'Different currencies: operation refused.', 'CURRENCY_MISMATCH:XOF:EUR'],
    // File and system failures: a sentence in the user's language, the system's words as the detail.
    ['io error', 'IO:No such file or directory', 'fr',
      'Fichier ou dossier introuvable : il a peut-être été déplacé ou supprimé.', 'IO:No such file or directory'],
    ['io error, no handler', 'IO:No application is registered as handling this file', 'fr',
      'Aucune application n’est associée à ce type de fichier : ouvrez-le depuis le gestionnaire de fichiers.',
      'IO:No application is registered as handling this file'],
    ['io error, no handler, English', 'IO:No application is registered as handling this file', 'en',
      'No application is set to open this type of file: open it from the file manager.',
      'IO:No application is registered as handling this file'],
    ['io error, denied', 'IO:Permission denied (os error 13)', 'en',
      'Access to this file or folder was refused: choose another place.', 'IO:Permission denied (os error 13)'],
    ['io error, unknown', 'IO:something odd', 'fr',
      'L’opération sur le fichier a échoué. Vérifiez l’emplacement choisi puis réessayez.', 'IO:something odd'],
    ['json error', 'INTERNAL:json', 'fr',
      'Le noyau a renvoyé une réponse illisible : réessayez, et redémarrez l’application si cela se répète.', 'INTERNAL:json'],
    ['json error, English', 'INTERNAL:json expected value at line 1', 'en',
      'The core sent an unreadable answer: try again, and restart the application if it happens again.',
      'INTERNAL:json expected value at line 1'],
    ['decoder text', 'invalid args `input` for command `create_tenant`: missing field `lastName`', 'en',
      'invalid args `input` for command `create_tenant`: missing field `lastName`', null],
    // Codes of the core that had no message.
    ['receipt number conflict', 'CONFLICT:RECEIPT_NUMBER|UNIQUE constraint failed: payments.receipt_number', 'fr',
      code('CONFLICT:RECEIPT_NUMBER').fr, 'UNIQUE constraint failed: payments.receipt_number'],
    ['unsupported standard', 'INVARIANT:unsupported accounting standard', 'en',
      'Unsupported accounting standard: choose SYSCOHADA, IFRS or PCG.', 'unsupported accounting standard'],
    ['invalid basis points', 'INVALID_BASIS_POINTS', 'en', validatorMessages.find((r) => r.key === 'INVALID_BASIS_POINTS')!.en, null],
    ['invalid due day on a field', 'INVARIANT:INVALID_DUE_DAY:dueDay', 'fr', 'Le jour d’échéance doit être compris entre 1 et 31.', null],
    ['invalid range', 'INVALID_RANGE', 'fr', 'La date de fin précède la date de début.', null],
    ['month key prefix', 'INVALID_MONTH_KEY 2026-13', 'en', 'Invalid month (YYYY-MM expected).', 'INVALID_MONTH_KEY 2026-13'],
    ['encrypted database file missing', 'INVARIANT:DATABASE_MISSING', 'en', 'The encrypted database file is missing beside its security file: restore a backup.', 'DATABASE_MISSING'],
    // Updates: the updater's text after "|" is the detail line.
    ['update address not https', 'INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS', 'fr', 'L’adresse du manifeste doit commencer par https://.', 'UPDATE_ENDPOINT_NOT_HTTPS'],
    ['update address invalid', 'INVARIANT:UPDATE_ENDPOINT_INVALID', 'en', 'Invalid manifest address.', 'UPDATE_ENDPOINT_INVALID'],
    ['update check failed', 'INVARIANT:UPDATE_CHECK_FAILED|Could not connect to server', 'fr',
      'La vérification a échoué (pas de connexion, site injoignable ou manifeste invalide). Vos données ne sont pas concernées.', 'Could not connect to server'],
    ['update install failed', 'INVARIANT:UPDATE_INSTALL_FAILED|signature: wrong key|id', 'en',
      'Installation failed: the current version stays in place. Check the connection, then retry or download the new version from the website.', 'signature: wrong key|id'],
    ['no update pending', 'INVARIANT:UPDATE_NONE_PENDING', 'fr', 'Aucune mise à jour vérifiée n’est en attente : relancez la recherche.', 'UPDATE_NONE_PENDING'],
  ];
  it.each(cases)('%s', (_label, s, lang, message, detail) => {
    expect(describeError(s, lang)).toEqual({ message, detail });
  });

  it('gives the bare message through errorMessage', () => {
    expect(errorMessage('INVALID:CHECK:rate|CHECK constraint failed: rate > 0', 'fr')).toBe(code('INVALID:CHECK').fr);
    expect(errorMessage('INVARIANT:REQUIRED:lastName', 'en')).toBe('This field is required.');
    expect(describeError('INVARIANT:OUT_OF_RANGE:dueDay', 'fr', { bare: true }).message).toBe(
      'Le jour d’échéance doit être compris entre 1 et 31.',
    );
  });

  it('never says a conflicting rate was updated, and asks to restart on a poisoned lock', () => {
    for (const lang of ['fr', 'en'] as const) {
      const fx = describeError('CONFLICT:FX_RATE|UNIQUE constraint failed: fx_rates.x', lang).message;
      expect(fx).not.toMatch(/mis à jour|updated/);
      const lock = describeError('INTERNAL:lock', lang).message;
      expect(lock).toMatch(/redémarrez l’application|restart the application/);
    }
  });

  // The errors the domain library throws, as a screen gets them: the code alone, the code with
  // its values, or the code put on a form field by withFieldCode.
  const validator = (key: string) => validatorMessages.find((r) => r.key === key)!;
  it.each([
    ['ALLOCATION_TOTAL_MISMATCH', 'ALLOCATION_TOTAL_MISMATCH', null],
    ['INVALID_WITHHELD_AMOUNT', 'INVALID_WITHHELD_AMOUNT', null],
    ['INVALID_TRANSFER_AMOUNT', 'INVALID_TRANSFER_AMOUNT', null],
    ['NOT_AN_EXPENSE_ENTRY', 'NOT_AN_EXPENSE_ENTRY', null],
    ['INVALID_LINE_AMOUNT', 'INVALID_LINE_AMOUNT', null],
    ['NEGATIVE_LINE_AMOUNT', 'NEGATIVE_LINE_AMOUNT', null],
    ['LINE_MUST_BE_DEBIT_XOR_CREDIT', 'LINE_MUST_BE_DEBIT_XOR_CREDIT', null],
    ['UNBALANCED_ENTRY:15000:14000', 'UNBALANCED_ENTRY', 'UNBALANCED_ENTRY:15000:14000'],
    ['UNKNOWN_ACCOUNT_ROLE:rent_revenu', 'UNKNOWN_ACCOUNT_ROLE', 'UNKNOWN_ACCOUNT_ROLE:rent_revenu'],
    ['MISSING_FX_RATE:XOF:EUR:2026-03-31', 'MISSING_FX_RATE', 'MISSING_FX_RATE:XOF:EUR:2026-03-31'],
    ['INVALID_AGING_BOUNDS', 'INVALID_AGING_BOUNDS', null],
    ['INVALID_MINOR_AMOUNT', 'INVALID_MINOR_AMOUNT', null],
    ['AMOUNT_OUT_OF_RANGE', 'AMOUNT_OUT_OF_RANGE', null],
    ['AMBIGUOUS_AMOUNT', 'AMBIGUOUS_AMOUNT', null],
    ['INVARIANT:AMBIGUOUS_AMOUNT:amountMinor', 'AMBIGUOUS_AMOUNT', null],
    ['INVARIANT:ALLOCATION_TOTAL_MISMATCH:amountMinor', 'ALLOCATION_TOTAL_MISMATCH', null],
  ] as [string, string, string | null][])('%s has a message in both languages', (s, key, detail) => {
    for (const lang of ['fr', 'en'] as const) {
      expect(describeError(s, lang)).toEqual({ message: validator(key)[lang], detail });
    }
  });

  it('asks for an ambiguous amount without a separator or with spaces', () => {
    expect(describeError('AMBIGUOUS_AMOUNT', 'fr').message).toMatch(/sans séparateur ou avec des espaces \(150 000\)/);
    expect(describeError('AMBIGUOUS_AMOUNT', 'en').message).toMatch(/without a separator or with spaces \(150 000\)/);
  });

  it('describes every code thrown by the money and date library', () => {
    const codes = [
      'INVALID_CURRENCY_CODE', 'INVALID_MINOR_AMOUNT', 'INVALID_MONEY_AMOUNT', 'TOO_MANY_DECIMALS', 'AMOUNT_OUT_OF_RANGE',
      'NON_FINITE_VALUE', 'INVALID_BASIS_POINTS', 'INVALID_ISO_DATE', 'INVALID_DAY_COUNT', 'INVALID_MONTH_COUNT',
      'INVALID_MONTH_KEY', 'INVALID_FISCAL_START', 'INVALID_RANGE', 'INVALID_DUE_DAY', 'AMBIGUOUS_AMOUNT',
    ];
    for (const c of codes) {
      const d = describeError(c, 'fr');
      expect(d.message, c).not.toBe(c);
      expect(d.detail, c).toBeNull();
    }
  });
});
