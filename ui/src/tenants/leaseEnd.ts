// A lease's end, its cancellation and the settlement of its deposit, as the leases list builds
// them: the reversal list sent with an end or a cancellation, the checklist of the end's
// confirmation, the figures of the settlement dialog and its request.
import {
  chargeCancellationEntry,
  depositReturnDescription,
  depositReturnEntry,
  settlementCharges,
  toEntryWire,
  type OpenChargeForSettlement,
  type SettledCharge,
  type EntryTextLocale,
} from '../../vodedud-core/accounting/builders';
import { parseMoney } from '../../vodedud-core/money';
import type { Charge, ChargeCancellation } from '../lib/wire/charges';
import type { JournalEntryDraft } from '../lib/wire/journal';
import type { Lease, LeaseEndPreview, SettleDepositInput } from '../lib/wire/leases';

/** One reversal per charge, in the given order, dated `date` and labelled `label`. */
export function buildChargeCancellations(charges: readonly Charge[], date: string, label: string, standard: string): ChargeCancellation[] {
  return charges.map((charge) => ({
    chargeId: charge.id,
    entry: toEntryWire(chargeCancellationEntry(charge, date, label), standard) as unknown as JournalEntryDraft,
  }));
}

/** The figures of the end's confirmation; each line of the checklist shows only when its figure is positive. */
export interface EndChecklist {
  rentCount: number;
  rentMinor: number;
  /** What the tenant's advance had paid of those rents: it goes back to the advance. */
  advanceBackMinor: number;
  depositMinor: number;
  keptCount: number;
  keptMinor: number;
  heldMinor: number;
}

export function endChecklist(preview: LeaseEndPreview): EndChecklist {
  const rents = preview.chargesToCancel.filter((c) => c.category !== 'deposit');
  const deposits = preview.chargesToCancel.filter((c) => c.category === 'deposit');
  return {
    rentCount: rents.length,
    rentMinor: rents.reduce((s, c) => s + c.amountMinor, 0),
    advanceBackMinor: rents.reduce((s, c) => s + c.amountPaidMinor, 0),
    depositMinor: deposits.reduce((s, c) => s + c.amountMinor, 0),
    keptCount: preview.chargesKept.length,
    keptMinor: preview.chargesKept.reduce((s, c) => s + c.amountMinor - c.amountPaidMinor, 0),
    heldMinor: preview.depositCollectedMinor - preview.depositSettledMinor,
  };
}

/** The deposit still held on a lease. */
export function heldDeposit(lease: Pick<Lease, 'depositCollectedMinor' | 'depositSettledMinor'>): number {
  return lease.depositCollectedMinor - lease.depositSettledMinor;
}

/** The tenant's advance still held on a lease. */
export function heldAdvance(lease: Pick<Lease, 'advanceHeldMinor'>): number {
  return lease.advanceHeldMinor ?? 0;
}

/** Whether an ended lease still holds money of its tenant to settle: a deposit or an advance. */
export function hasSomethingToSettle(lease: Pick<Lease, 'depositCollectedMinor' | 'depositSettledMinor' | 'advanceHeldMinor'>): boolean {
  return heldDeposit(lease) > 0 || heldAdvance(lease) > 0;
}

/** What a settlement does with the advance and the withholding: the charges it settles and the refund. */
export interface SettlementPlan {
  settled: SettledCharge[];
  fromAdvanceMinor: number;
  fromDepositMinor: number;
  /** The deposit and the advance given back to the tenant. */
  refundMinor: number;
  /** The withholding left over once the open charges are settled: revenue. */
  revenueMinor: number;
}

export function settlementPlan(
  lease: Pick<Lease, 'depositCollectedMinor' | 'depositSettledMinor' | 'advanceHeldMinor'>,
  openCharges: readonly OpenChargeForSettlement[],
  withheldMinor: number,
): SettlementPlan {
  const advance = heldAdvance(lease);
  const settled = settlementCharges(openCharges, advance, withheldMinor);
  const fromAdvanceMinor = settled.reduce((s, c) => s + c.fromAdvanceMinor, 0);
  const fromDepositMinor = settled.reduce((s, c) => s + c.fromDepositMinor, 0);
  return {
    settled,
    fromAdvanceMinor,
    fromDepositMinor,
    refundMinor: Math.max(0, heldDeposit(lease)) - withheldMinor + advance - fromAdvanceMinor,
    revenueMinor: withheldMinor - fromDepositMinor,
  };
}

/** What the settlement dialog makes of the typed withholding, for a held deposit `held`. */
export interface DepositFigures {
  withheldMinor: number;
  refundMinor: number;
  valid: boolean;
  error: 'invalid' | 'tooLarge' | null;
  /** The money library's code for an amount it cannot read ("INVALID_MONEY_AMOUNT", "AMBIGUOUS_AMOUNT", …). */
  reason?: string;
}

export function depositFigures(text: string, currency: string, held: number, language?: string): DepositFigures {
  let withheld = 0;
  if (text.trim() !== '') {
    try {
      withheld = parseMoney(text, currency, language).amountMinor;
    } catch (err) {
      const reason = err instanceof Error ? err.message : 'INVALID_MONEY_AMOUNT';
      return { withheldMinor: 0, refundMinor: 0, valid: false, error: 'invalid', reason };
    }
  }
  if (withheld > held) return { withheldMinor: 0, refundMinor: 0, valid: false, error: 'tooLarge' };
  if (withheld < 0) return { withheldMinor: 0, refundMinor: 0, valid: false, error: null };
  return { withheldMinor: withheld, refundMinor: held - withheld, valid: true, error: null };
}

export interface DepositValues {
  refundedMinor: number;
  withheldMinor: number;
  method: string | null;
  settledOn: string;
  note: string;
}

/**
 * The settlement request of the whole held deposit and advance, with its "deposit_return" entry;
 * `openCharges` are the lease's charges left open, which the advance and the withholding settle
 * first.
 */
export function buildSettleDepositInput(
  lease: Lease,
  values: DepositValues,
  standard: string,
  language: EntryTextLocale,
  openCharges: readonly OpenChargeForSettlement[] = [],
): SettleDepositInput {
  const held = Math.max(0, heldDeposit(lease));
  const advance = heldAdvance(lease);
  const plan = settlementPlan(lease, openCharges, values.withheldMinor);
  const built = depositReturnEntry({
    id: 'pending',
    propertyId: lease.propertyId,
    unitId: lease.unitId,
    leaseId: lease.id,
    currency: lease.currency,
    depositMinor: held,
    withheldMinor: values.withheldMinor,
    method: values.method ?? 'other',
    returnedOn: values.settledOn,
    description: depositReturnDescription(language, lease.unitLabel, lease.tenantName),
    advanceMinor: advance,
    settledMinor: { fromAdvanceMinor: plan.fromAdvanceMinor, fromDepositMinor: plan.fromDepositMinor },
  });
  const note = values.note.trim();
  return {
    leaseId: lease.id,
    refundedMinor: values.refundedMinor,
    withheldMinor: values.withheldMinor,
    method: values.method,
    settledOn: values.settledOn,
    note: note === '' ? null : note,
    entry: toEntryWire(built, standard) as unknown as JournalEntryDraft,
    advanceMinor: advance,
  };
}

/**
 * The words the end, cancellation and settlement flows give to the refusals of their own
 * commands that name no field; null for any other error, which the general mapper words.
 */
export function leaseFlowErrorText(error: string, language: 'fr' | 'en'): string | null {
  const code = String(error).trim().replace(/^INVARIANT:/, '');
  const texts: { [code: string]: [string, string] } = {
    'lease is not active': ['Ce bail n’est plus actif.', 'This lease is no longer active.'],
    CHARGE_CANCELLATIONS_MISMATCH: [
      'Les échéances à annuler ont changé entre l’aperçu et la validation. Réessayez.',
      'The charges to cancel changed between preview and confirmation. Please retry.',
    ],
    LEASE_HAS_HISTORY: [
      'Ce bail a des échéances ou des paiements : il ne peut pas être annulé, seulement clos.',
      'This lease has charges or payments: it cannot be cancelled, only ended.',
    ],
    LEASE_ALREADY_CANCELLED: ['Ce bail est déjà annulé.', 'This lease is already cancelled.'],
    DEPOSIT_LEASE_NOT_ENDED: ['Le dépôt se règle une fois le bail clos.', 'The deposit is settled once the lease has ended.'],
    DEPOSIT_ADVANCE_MISMATCH: [
      'L’avance du locataire a changé pendant la saisie : rouvrez la fenêtre et réessayez.',
      'The tenant’s advance changed meanwhile: reopen the window and try again.',
    ],
    DEPOSIT_NOTHING_TO_SETTLE: [
      'Aucun dépôt encaissé ne reste à régler sur ce bail.',
      'No collected deposit remains to settle on this lease.',
    ],
  };
  const key = code.startsWith('DEPOSIT_ADVANCE_MISMATCH:') ? 'DEPOSIT_ADVANCE_MISMATCH' : code;
  const pair = Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : undefined;
  return pair ? pair[language === 'en' ? 1 : 0] : null;
}

/** Runs a command of those flows; a refusal with words of its own is rejected with those words. */
export async function withLeaseFlowText<T>(action: () => Promise<T>, language: 'fr' | 'en'): Promise<T> {
  try {
    return await action();
  } catch (error) {
    const text = leaseFlowErrorText(error instanceof Error ? error.message : String(error), language);
    if (text === null) throw error;
    throw new Error(text);
  }
}
