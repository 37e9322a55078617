// Error strings to messages. A failed command answers one error string; the
// interface's own libraries throw short codes. These functions turn either
// into what the user reads, in French or English, and find the form field an
// error belongs to. They keep no state and never fail: a string that no rule
// recognises is shown as it came.

import { formatDate, hasTranslation, translate, type Language } from './i18n';
import {
  codeMessages,
  JSON_FAILURE,
  NOT_FOUND_OTHER,
  notFoundMessages,
  PLATFORM_OTHER,
  platformMessages,
  validatorMessages,
} from './texts/commonErrors';
import { accountingErrorRows } from './texts/dashboardErrors';
import { documentErrorRows } from './texts/documentsErrors';
import { expenseErrorRows } from './texts/expensesErrors';
import { formErrorRows } from './texts/formsErrors';
import { importErrorRows } from './texts/importScreenErrors';
import { leaseEndErrorRows } from './texts/leaseEndErrors';
import { ownerErrorRows } from './texts/ownersErrors';
import { paymentErrorRows } from './texts/paymentsErrors';
import { propertyErrorRows } from './texts/propertiesErrors';
import { protectionErrorRows } from './texts/protectionErrors';
import { settingsErrorRows } from './texts/settingsErrors';
import { tenantErrorRows } from './texts/tenantsErrors';
import { updateErrorRows } from './texts/updatesErrors';
import type { MessageRow } from './texts/types';

export type { MessageRow } from './texts/types';
export { codeMessages, notFoundMessages, platformMessages, validatorMessages };

export interface ErrorDescription {
  readonly message: string;
  readonly detail: string | null;
}

export interface FieldError {
  readonly code: string;
  readonly field: string;
  readonly extra: string | null;
}

export interface DescribeOptions {
  /** Never put the field label in front of the message. */
  readonly bare?: boolean;
}

/** Codes that describe one form field. */
export const fieldErrorCodes: readonly string[] = [
  'REQUIRED',
  'TOO_SHORT',
  'TOO_LONG',
  'MUST_BE_POSITIVE',
  'NEGATIVE',
  'OUT_OF_RANGE',
  'ENDS_BEFORE_START',
  'INVALID_DATE',
  'UNKNOWN_VALUE',
  'PHONE_FORMAT',
  'INVALID_NUMBER',
  'INVALID_TEXT',
];

/** Conflict codes of the core that name a form field. */
export const conflictFields: { readonly [code: string]: string } = {
  'CONFLICT:UNIT_LABEL': 'label',
  'CONFLICT:TENANT_EMAIL': 'email',
  'CONFLICT:TENANT_PHONE': 'phoneE164',
};

/** The rows of the area tables in the order of the keys; the order is the mapper's, the messages
 * the areas'. */
function inOrder(rows: readonly MessageRow[], keys: readonly string[]): MessageRow[] {
  const byKey = new Map(rows.map((r) => [r.key, r] as const));
  return keys.map((k) => byKey.get(k)!);
}

/**
 * Fragments of rule texts, in order: a rule text takes the message of the
 * first fragment it contains. Rule codes first, then phrases of the core's
 * English rule sentences.
 */
export const containedCodeMessages: readonly MessageRow[] = inOrder(
  [
    ...propertyErrorRows,
    ...tenantErrorRows,
    ...leaseEndErrorRows,
    ...paymentErrorRows,
    ...expenseErrorRows,
    ...documentErrorRows,
    ...settingsErrorRows,
    ...protectionErrorRows,
    ...updateErrorRows,
    ...importErrorRows,
    ...formErrorRows,
    ...accountingErrorRows,
    ...ownerErrorRows,
  ],
  [
    'PROPERTY_HAS_HISTORY', 'UNIT_HAS_HISTORY', 'LAST_UNIT', 'CURRENCY_LOCKED', 'COUNTRY_UNKNOWN',
    'CITY_COUNTRY_MISMATCH', 'TENANT_HAS_ACTIVE_LEASE', 'LEASE_NOT_ACTIVE', 'UNIT_NOT_IN_PROPERTY',
    'LEASE_NOT_IN_PROPERTY', 'LEASE_NOT_ON_UNIT', 'PAYMENT_IN_FUTURE', 'TYPE_CATEGORY_MISMATCH',
    'PROPERTY_TYPE_UNKNOWN', 'UNIT_OCCUPIED', 'UNIT_UNAVAILABLE', 'STATUS_OCCUPIED_DERIVED',
    'UNIT_STATUS_UNKNOWN', 'LEASE_HAS_HISTORY', 'LEASE_ALREADY_CANCELLED', 'LEASE_REFERENCE_TAKEN',
    'LATE_FEE_RATE', 'CHARGE_CANCELLATIONS_MISMATCH', 'DEPOSIT_LEASE_NOT_ENDED', 'DEPOSIT_NOTHING_TO_SETTLE',
    'DEPOSIT_METHOD_REQUIRED', 'DOCUMENT_PAYMENT_REQUIRED', 'DOCUMENT_CHARGE_REQUIRED',
    'DOCUMENT_RECEIPT_NUMBER_MISSING', 'DOCUMENT_NUMBER_MISMATCH', 'DOCUMENT_AMOUNT_MISMATCH',
    'DOCUMENT_ALLOCATIONS_MISMATCH', 'DOCUMENT_REVERSAL_MISMATCH', 'DOCUMENT_NOT_RENT',
    'DOCUMENT_RENT_NOT_SETTLED', 'DOCUMENT_TARGET_NOT_PDF', 'DOCUMENT_RENDER', 'DOCUMENT_KIND_UNKNOWN',
    'LOGO_TOO_LARGE', 'LOGO_FORMAT', 'PAPER_SIZE_INVALID', 'WRONG_PASSWORD', 'PASSWORD_TOO_SHORT',
    'RECOVERY_CODE_INVALID', 'RECOVERY_CODE_UNAVAILABLE', 'ALREADY_ENCRYPTED', 'NOT_ENCRYPTED',
    'ENCRYPTION_NOT_ACKNOWLEDGED', 'SIDECAR_CORRUPT', 'TEXT_TARGET_EXTENSION', 'UPDATE_ENDPOINT_NOT_HTTPS',
    'UPDATE_ENDPOINT_INVALID', 'UPDATE_CHECK_FAILED', 'UPDATE_INSTALL_FAILED', 'UPDATE_NONE_PENDING',
    'IMPORT_ENTITY_UNKNOWN', 'IMPORT_EMPTY', 'DRAFT_TOO_LARGE', 'DRAFT_PAYLOAD_INVALID', 'DRAFT_KEY_INVALID',
    'DRAFT_NOT_FOUND', 'IMAGE_KIND_UNKNOWN', 'WRAP', 'IMPORT_FILE_TOO_LARGE', 'PHONE_FORMAT',
    'DUPLICATE_PAYMENT', 'unit already has an active lease', 'exceeds outstanding',
    'must equal payment amount', 'cannot archive a property with active leases',
    'cannot cancel a charge that already received payments', 'charge already cancelled',
    'only a confirmed payment can be reversed', 'lease is not active', 'due day must be between',
    'currency differs from property currency', 'unbalanced entry', 'unknown account role',
    'invalid currency code', 'unsupported accounting standard', 'TEXT_TARGET_NOT_FILE', 'CURRENCY_NOT_ISO',
    'a journal entry needs at least two lines', 'account code required', 'negative journal amount',
    'a line must be either debit or credit', 'journal totals out of range', 'dashboard figures out of range',
    'UNIT_REMOVAL_BREAKS_MULTI', 'UNIT_HAS_ACTIVE_LEASE', 'OWNER_ARCHIVED', 'PROPERTY_RESTRUCTURE_REQUIRED',
    'SINGLE_UNIT_TYPE_MISMATCH', 'SINGLE_UNIT_TYPE', 'MULTI_UNIT_MIN_TWO', 'UNIT_TYPE_NOT_ALLOWED',
    'charge entry currency mismatch', 'charge entry must record the full charge amount',
    'journal entry cash movement must equal the payment amount',
    'journal entry currency differs from payment currency',
    'reversal entry must return the full payment amount',
    'journal entry expense debit must equal the expense amount', 'allocation must be positive',
    'duplicate allocation for the same charge', 'is not payable', 'payment tenant differs from lease tenant',
    'journal entry receivable credit must equal the allocated amount',
    'journal entry prepayment credit must equal the prepayment',
    'reversal entry currency differs from payment currency',
    'journal entry currency differs from expense currency',
    'journal entry must move cash or the supplier payable by the expense amount',
    'cancellation entry currency mismatch', 'cancellation entry must release the full charge amount',
    'would be overpaid', 'DATABASE_MISSING', 'BACKUP_TARGET_INVALID', 'IMPORT_WORKBOOK_TOO_LARGE',
    'BACKUP_IS_CURRENT_DATABASE', 'PATH_NOT_ABSOLUTE', 'TARGET_NOT_FILE', 'TARGET_PROTECTED',
    'SOURCE_NOT_FILE', 'TARGET_EXISTS',
  ],
);

function textOf(r: MessageRow, language: Language | string): string {
  return language === 'en' ? r.en : r.fr;
}

function findRow(table: readonly MessageRow[], key: string): MessageRow | undefined {
  return table.find((r) => r.key === key);
}

const FIELD_HEAD = /^(?:INVARIANT|INVALID):\s?([A-Z_]+):([a-z][A-Za-z0-9]*)$/;
const ISO_DATE_SHAPE = /^\d{4}-\d{2}-\d{2}$/;
const INVALID_WITH_COLUMN = /^(INVALID:[A-Z]+):./;
const IMPORT_ROW_PREFIX = 'INVARIANT:IMPORT_ROW:';
const PERIOD_CLOSED_PREFIX = 'INVARIANT:PERIOD_CLOSED:';
const UPDATE_FAILURES = ['UPDATE_CHECK_FAILED', 'UPDATE_INSTALL_FAILED'];
const ROW_ERROR_PREFIXES = ['NOT_FOUND', 'CONFLICT', 'INVALID', 'APPEND_ONLY', 'SQLITE', 'IO'];

/** The form field an error string names, or null. */
export function parseFieldError(error: string): FieldError | null {
  const pieces = String(error).trim().split('|');
  const head = pieces[0]!.trim();
  const rest = pieces.slice(1);
  if (Object.prototype.hasOwnProperty.call(conflictFields, head)) {
    return { code: head, field: conflictFields[head]!, extra: null };
  }
  const m = FIELD_HEAD.exec(head);
  if (!m) return null;
  return { code: m[1]!, field: m[2]!, extra: rest.length > 0 ? rest.join('|') : null };
}

/** The message of an error string without any field label. */
export function errorMessage(error: string, language: Language | string): string {
  return describeError(error, language, { bare: true }).message;
}

/** The message (in the language) and the technical detail of an error string. */
export function describeError(
  error: string,
  language: Language | string,
  options: DescribeOptions = {},
): ErrorDescription {
  const lang = language === 'en' ? 'en' : 'fr';
  const s = String(error).trim();
  const f = parseFieldError(s);
  const bare = options.bare === true;

  // 1. A field error with its field's label in front.
  if (f && !bare && (fieldErrorCodes.includes(f.code) || s.startsWith('INVALID:'))) {
    const inner = describeError(s, lang, { bare: true }).message;
    const labelKey = 'field.' + f.field;
    const message = hasTranslation(labelKey)
      ? translate(lang, 'form.fieldError', { field: translate(lang, labelKey), message: inner })
      : inner;
    return { message, detail: s };
  }
  if (f) {
    // 2. Field code.
    if (fieldErrorCodes.includes(f.code)) {
      const specific = `error.${f.code}.${f.field}`;
      const key = hasTranslation(specific) ? specific : `error.${f.code}`;
      return { message: translate(lang, key, { min: f.extra ?? '' }), detail: s };
    }
    // 3. Validator code put on a field.
    const validator = findRow(validatorMessages, f.code);
    if (validator) return { message: textOf(validator, lang), detail: null };
    // 4. Rule code carrying a value.
    if (f.extra !== null && hasTranslation(`error.${f.code}.detail`)) {
      const value = f.extra.split('|')[0]!;
      const shown = ISO_DATE_SHAPE.test(value) ? formatDate(lang, value) : value;
      return { message: translate(lang, `error.${f.code}.detail`, { detail: shown }), detail: s };
    }
  }

  // 5. A row of a spreadsheet import.
  if (s.startsWith(IMPORT_ROW_PREFIX)) {
    const after = s.slice(IMPORT_ROW_PREFIX.length);
    const bar = after.indexOf('|');
    const line = bar < 0 ? after : after.slice(0, bar);
    let rowError = bar < 0 ? '' : after.slice(bar + 1);
    if (!ROW_ERROR_PREFIXES.some((p) => rowError.startsWith(p))) rowError = 'INVARIANT:' + rowError;
    const inner = describeError(rowError, lang).message;
    const message =
      lang === 'en'
        ? `Import cancelled (nothing was saved). Line ${line}: ${inner}`
        : `Import annulé (rien n’a été enregistré). Ligne ${line} : ${inner}`;
    return { message, detail: s };
  }

  const pieces = s.split('|');
  const head = pieces[0]!;
  const tailPieces = pieces.slice(1);
  const tail = tailPieces.length > 0 ? tailPieces.join('|') : null;

  // 6. A closed accounting period of an owner.
  if (head.startsWith(PERIOD_CLOSED_PREFIX)) {
    const start = head.slice(PERIOD_CLOSED_PREFIX.length);
    const end = tailPieces[0] ?? '';
    const owner = tailPieces[1] ?? '';
    return {
      message: translate(lang, 'error.PERIOD_CLOSED', {
        owner,
        start: formatDate(lang, start),
        end: formatDate(lang, end),
      }),
      detail: s,
    };
  }

  // 7. Not found.
  if (head.startsWith('NOT_FOUND:')) {
    const after = head.slice('NOT_FOUND:'.length);
    const space = after.indexOf(' ');
    const entity = space < 0 ? after : after.slice(0, space);
    const r = findRow(notFoundMessages, entity);
    return { message: r ? textOf(r, lang) : NOT_FOUND_OTHER[lang], detail: head };
  }

  // 8. A rule of the core.
  if (head.startsWith('INVARIANT:')) {
    const r = head.slice('INVARIANT:'.length).trim();
    if (r.startsWith('DEPOSIT_TOTAL_MISMATCH:')) {
      return {
        message:
          lang === 'en'
            ? 'Refund plus withholding must equal exactly the remaining collected deposit.'
            : 'Remboursement + retenue doivent égaler exactement le dépôt encaissé restant.',
        detail: r,
      };
    }
    if (r.startsWith('LEASE_OVERLAP:')) {
      const date = formatDate(lang, r.slice('LEASE_OVERLAP:'.length));
      const message =
        lang === 'en'
          ? `Another lease already covers this unit until ${date}. Choose a later start date, or cancel the previous lease if it was created by mistake.`
          : `Un autre bail couvre déjà cette unité jusqu’au ${date}. Choisissez une date de début postérieure, ou annulez le bail précédent s’il a été créé par erreur.`;
      return { message, detail: r };
    }
    const colon = r.indexOf(':');
    const code = colon < 0 ? r : r.slice(0, colon);
    const value = colon < 0 ? '' : r.slice(colon + 1);
    if (value !== '' && hasTranslation(`error.${code}.detail`)) {
      return { message: translate(lang, `error.${code}.detail`, { detail: value }), detail: r };
    }
    if (hasTranslation(`error.${code}`)) {
      return { message: translate(lang, `error.${code}`), detail: r };
    }
    const contained = containedCodeMessages.find((row) => r.includes(row.key));
    const message = contained ? textOf(contained, lang) : r;
    // A failed update check or installation: the updater's own words as the detail line.
    if (tail !== null && UPDATE_FAILURES.includes(r)) return { message, detail: tail };
    return { message, detail: r };
  }

  // 9. A file or system failure, and an answer that could not be encoded: a sentence, with the
  // system's own words as the detail.
  if (head.startsWith('IO:')) {
    const said = s.slice('IO:'.length).toLowerCase();
    const known = platformMessages.find((r) => said.includes(r.key));
    return { message: known ? textOf(known, lang) : PLATFORM_OTHER[lang], detail: s };
  }
  if (head === 'INTERNAL:json' || head.startsWith('INTERNAL:json ')) {
    return { message: JSON_FAILURE[lang], detail: s };
  }

  // 10. An error string matched whole (a database error possibly with its column).
  let whole = findRow(codeMessages, head);
  if (!whole) {
    const m = INVALID_WITH_COLUMN.exec(head);
    if (m) whole = findRow(codeMessages, m[1]!);
  }
  if (whole) return { message: textOf(whole, lang), detail: tail };

  // 11. A validator code alone.
  const exact = findRow(validatorMessages, head);
  if (exact) return { message: textOf(exact, lang), detail: null };

  // 12. A text that starts with a validator code.
  const prefixed = validatorMessages.find((r) => head.startsWith(r.key));
  if (prefixed) return { message: textOf(prefixed, lang), detail: head };

  // 13. Currencies that differ.
  if (head.startsWith('CURRENCY_MISMATCH')) {
    return {
      message: lang === 'en' ? 'Different currencies: operation refused.' : 'Devises différentes : opération refusée.',
      detail: head,
    };
  }

  // 14. Anything else, as it came.
  return { message: s, detail: null };
}
