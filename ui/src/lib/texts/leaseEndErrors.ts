// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: the end and cancellation of a lease and the settlement of its deposit.

import { row, type MessageRow } from './types';

export const leaseEndErrorRows: readonly MessageRow[] = [
  row('LEASE_ALREADY_CANCELLED', 'Ce bail est déjà annulé.', 'This lease is already cancelled.'),
  row(
    'CHARGE_CANCELLATIONS_MISMATCH',
    'Les annulations d’échéances ne correspondent pas au bail : rechargez l’écran.',
    'The charge cancellations do not match the lease: reload the screen.',
  ),
  row(
    'DEPOSIT_LEASE_NOT_ENDED',
    'Le dépôt se règle une fois le bail clos.',
    'The deposit is settled once the lease has ended.',
  ),
  row(
    'DEPOSIT_NOTHING_TO_SETTLE',
    'Aucun dépôt encaissé ne reste à régler sur ce bail.',
    'No collected deposit remains to settle on this lease.',
  ),
  row(
    'DEPOSIT_METHOD_REQUIRED',
    'Indiquez le moyen de remboursement.',
    'Indicate the refund method.',
  ),
];
