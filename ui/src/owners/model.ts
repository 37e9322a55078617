// The vocabulary and the small rules of owner management shared by the owners screen, its forms,
// the statement panel and the change-of-owner dialog. Pure functions: no call to the core.

import { percentToBasisPoints } from '../../vodedud-core/formValues';
import type { Mandate, Owner, OwnerInput } from '../lib/wire/owners';

/** Null for a text that is blank once trimmed; otherwise the text as typed (the core trims). */
export function blankToNull(text: string | null | undefined): string | null {
  if (text === null || text === undefined) return null;
  return text.trim() === '' ? null : text;
}

/** The ways a payout, a contribution or the fees of a closing are paid, in the order offered. */
export const ownerTransferMethods = ['bank_transfer', 'mobile_money', 'cash', 'cheque', 'card', 'other'] as const;

/** The movement kinds of a statement, in their display order. */
export const statementMovementKinds = [
  'receipts', 'reversals', 'expenses', 'fees', 'depositRefunds', 'payouts', 'contributions', 'other',
] as const;

export const ownerKinds = ['person', 'company'] as const;
export const feeBases = ['collected_excluding_deposits', 'rent_only'] as const;
export const reportingFrequencies = ['monthly', 'quarterly', 'yearly'] as const;

const optionalOwnerKeys = [
  'firstName', 'legalForm', 'registrationId', 'email', 'phone', 'addressLine1', 'addressLine2', 'city', 'countryCode', 'notes',
] as const;

/** The input of a new owner: a person without a name, every optional key null. */
export function emptyOwnerInput(): OwnerInput {
  const input: OwnerInput = { kind: 'person', name: '' };
  for (const key of optionalOwnerKeys) input[key] = null;
  return input;
}

/** The twelve editable keys of an owner. */
export function ownerToInput(owner: Owner): OwnerInput {
  const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
  const input: OwnerInput = { kind: text(owner.kind) ?? 'person', name: text(owner.name) ?? '' };
  for (const key of optionalOwnerKeys) input[key] = text(owner[key]);
  return input;
}

/** The mandate of an owner in force on a date: the latest start among those covering the date. */
export function ownerMandateInForce(mandates: readonly Mandate[], ownerId: string, date: string): Mandate | null {
  let found: Mandate | null = null;
  for (const m of mandates) {
    if (m.ownerId !== ownerId || m.startsOn > date) continue;
    if (m.endsOn !== null && m.endsOn < date) continue;
    if (!found || m.startsOn > found.startsOn) found = m;
  }
  return found;
}

/** Basis points as a percentage number with a decimal comma in both languages: 850 → "8,5", 0 → "0". */
export function rateNumber(basisPoints: number): string {
  const negative = basisPoints < 0;
  const a = Math.abs(Math.round(basisPoints));
  const whole = Math.floor(a / 100);
  const frac = String(a % 100).padStart(2, '0').replace(/0+$/, '');
  return (negative ? '-' : '') + String(whole) + (frac ? ',' + frac : '');
}

/** The rate of a mandate as shown in tables: "8,5 %". */
export function rateText(basisPoints: number): string {
  return `${rateNumber(basisPoints)} %`;
}

/**
 * The basis points of the rate typed in the mandate form, or the field error the form shows under
 * the rate: not a number, below 0 % or above 100 %.
 */
export function mandateBasisPoints(text: string): number {
  const bp = percentToBasisPoints(text);
  if (!Number.isFinite(bp) || bp < 0 || bp > 10000) throw new Error('INVARIANT:OUT_OF_RANGE:feeBasisPoints');
  return bp;
}
