// What the change-of-owner dialog decides without the core: the owners offered, when the change
// is blocked, and the deposit transfer entries that go with a dated change.

import { depositTransferEntries, toEntryWire } from '../../vodedud-core/accounting/builders';
import type { JournalEntryDraft } from '../lib/wire/journal';
import type { Owner, ReassignmentPreview } from '../lib/wire/owners';

/** Active owners other than the current one, by display name. */
export function offeredOwners(owners: readonly Owner[], currentOwnerId: string | null): Owner[] {
  return owners
    .filter((o) => o.archivedAt === null && o.id !== currentOwnerId)
    .sort((a, b) => a.displayName.localeCompare(b.displayName));
}

/** The date the preview is asked for: none since the origin or while the date is empty. */
export function previewFrom(sinceOrigin: boolean, from: string): string | null {
  return sinceOrigin || from === '' ? null : from;
}

/** A dated change is blocked by charges that must be settled first, or by a date inside a closed period. */
export function reassignBlocked(sinceOrigin: boolean, preview: ReassignmentPreview | null, from: string): boolean {
  if (sinceOrigin || !preview) return false;
  if (preview.blocking.length > 0) return true;
  return preview.closedUntil !== null && from <= preview.closedUntil;
}

export interface TransferContext {
  readonly propertyId: string;
  readonly from: string;
  readonly description: string;
  readonly accountingStandard: string;
  readonly newId: () => string;
}

/** The two transfer entries of each currency held (deposits and advances), in the preview's order; none since the origin. */
export function reassignTransfers(
  sinceOrigin: boolean,
  preview: ReassignmentPreview | null,
  context: TransferContext,
): JournalEntryDraft[] {
  if (sinceOrigin || !preview) return [];
  const entries: JournalEntryDraft[] = [];
  for (const held of preview.depositsHeld) {
    const pair = depositTransferEntries({
      id: context.newId(),
      propertyId: context.propertyId,
      currency: held.currency,
      amountMinor: held.amountMinor,
      advancesMinor: held.advancesMinor ?? 0,
      charges: (preview.chargesMoved ?? []).filter((c) => c.currency === held.currency),
      on: context.from,
      description: context.description,
    });
    for (const built of pair) entries.push(toEntryWire(built, context.accountingStandard) as unknown as JournalEntryDraft);
  }
  return entries;
}
