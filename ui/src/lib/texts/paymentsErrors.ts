// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: payments and charges.

import { row, type MessageRow } from './types';

export const paymentErrorRows: readonly MessageRow[] = [
  row(
    'PAYMENT_IN_FUTURE',
    'La date d’encaissement ne peut pas être postérieure à aujourd’hui.',
    'The receipt date cannot be in the future.',
  ),
  row(
    'DUPLICATE_PAYMENT',
    'Un encaissement identique (même bien, montant, date et référence) existe déjà. S’il s’agit bien d’un second paiement, ajoutez une référence ou une note distincte.',
    'An identical receipt (same property, amount, date and reference) already exists. If this really is a second payment, add a distinct reference or note.',
  ),
  row(
    'exceeds outstanding',
    'Une affectation dépasse le solde restant de l’échéance.',
    'An allocation exceeds the charge’s outstanding balance.',
  ),
  row(
    'must equal payment amount',
    'La somme des affectations et de l’avance doit égaler le montant encaissé.',
    'Allocations plus prepayment must equal the amount received.',
  ),
  row(
    'cannot cancel a charge that already received payments',
    'Cette échéance a déjà reçu des paiements : contre-passez-les avant de l’annuler.',
    'This charge already received payments: reverse them before cancelling.',
  ),
  row('charge already cancelled', 'Cette échéance est déjà annulée.', 'This charge is already cancelled.'),
  row(
    'only a confirmed payment can be reversed',
    'Seul un encaissement confirmé peut être contre-passé.',
    'Only a confirmed payment can be reversed.',
  ),
  row(
    'charge entry currency mismatch',
    'L’écriture de l’échéance n’est pas dans la devise de l’échéance : opération refusée.',
    'The charge’s journal entry is not in the charge’s currency: operation refused.',
  ),
  row(
    'charge entry must record the full charge amount',
    'L’écriture de l’échéance doit enregistrer tout son montant au compte du locataire : opération refusée.',
    'The charge’s journal entry must record its full amount on the tenant’s account: operation refused.',
  ),
  row(
    'journal entry cash movement must equal the payment amount',
    'L’écriture du paiement doit encaisser tout le montant reçu : opération refusée.',
    'The payment’s journal entry must take in the whole amount received: operation refused.',
  ),
  row(
    'journal entry currency differs from payment currency',
    'L’écriture du paiement n’est pas dans la devise du paiement : opération refusée.',
    'The payment’s journal entry is not in the payment’s currency: operation refused.',
  ),
  row(
    'reversal entry must return the full payment amount',
    'La contre-passation doit restituer tout le montant du paiement : opération refusée.',
    'The reversal must return the payment’s full amount: operation refused.',
  ),
  row('allocation must be positive', 'Chaque affectation doit être supérieure à zéro.', 'Each allocation must be greater than zero.'),
  row(
    'duplicate allocation for the same charge',
    'La même échéance est affectée deux fois.',
    'The same charge is allocated twice.',
  ),
  row('is not payable', 'Cette échéance ne peut plus recevoir de paiement.', 'This charge can no longer receive payments.'),
  row(
    'payment tenant differs from lease tenant',
    'Le locataire du paiement n’est pas celui du bail.',
    'The payment’s tenant is not the lease’s tenant.',
  ),
  row(
    'journal entry receivable credit must equal the allocated amount',
    'L’écriture du paiement doit créditer le compte du locataire du montant affecté : opération refusée.',
    'The payment’s journal entry must credit the tenant’s account with the allocated amount: operation refused.',
  ),
  row(
    'journal entry prepayment credit must equal the prepayment',
    'L’écriture du paiement doit créditer l’avance du montant non affecté : opération refusée.',
    'The payment’s journal entry must credit the prepayment with the unallocated amount: operation refused.',
  ),
  row(
    'reversal entry currency differs from payment currency',
    'L’écriture de contre-passation n’est pas dans la devise du paiement : opération refusée.',
    'The reversal entry is not in the payment’s currency: operation refused.',
  ),
  row(
    'cancellation entry currency mismatch',
    'L’écriture d’annulation n’est pas dans la devise de l’échéance : opération refusée.',
    'The cancellation entry is not in the charge’s currency: operation refused.',
  ),
  row(
    'cancellation entry must release the full charge amount',
    'L’écriture d’annulation doit solder tout le montant de l’échéance : opération refusée.',
    'The cancellation entry must release the charge’s full amount: operation refused.',
  ),
  row(
    'would be overpaid',
    'Le montant affecté dépasse le montant de l’échéance : opération refusée.',
    'The amount allocated exceeds the charge’s amount: operation refused.',
  ),
];
