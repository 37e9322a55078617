import { tableFromRows } from './types';

// The payments screen: the recording form, the allocation preview, the duplicate banner, the list
// and the reversal form.
export const paymentTexts = tableFromRows([
  ['payments.title', 'Encaissements', 'Receipts'],
  ['payments.formTitle', 'Enregistrer un encaissement', 'Record a receipt'],
  ['payments.draftLabel', 'Encaissement en cours', 'Receipt in progress'],
  ['payments.lease', 'Bail', 'Lease'],
  ['payments.method', 'Moyen', 'Method'],
  ['payments.receivedOn', 'Reçu le', 'Received on'],
  ['payments.reference', 'Référence externe (facultatif)', 'External reference (optional)'],
  ['payments.referenceAuto', 'Le numéro de reçu est attribué automatiquement.', 'The receipt number is assigned automatically.'],
  ['payments.strategy', 'Stratégie d’affectation', 'Allocation strategy'],
  ['payments.strategy.oldest_due_first', 'Plus ancienne échéance d’abord', 'Oldest due first'],
  ['payments.strategy.rent_first', 'Loyers d’abord', 'Rent first'],
  ['payments.strategy.fees_first', 'Pénalités d’abord', 'Fees first'],
  ['payments.hint.mobile_money', 'Identifiant de transaction MTN MoMo ou Moov Money (SMS de confirmation).', 'MTN MoMo or Moov Money transaction ID (confirmation SMS).'],
  ['payments.hint.bank_transfer', 'Libellé ou numéro du virement sur le relevé.', 'Transfer label or number on the statement.'],
  ['payments.hint.cheque', 'Numéro du chèque.', 'Cheque number.'],
  ['payments.hint.card', 'Numéro d’autorisation du terminal.', 'Terminal authorisation number.'],
  ['payments.hint.cash', 'Aucune référence externe pour les espèces : le numéro de reçu suffit.', 'No external reference for cash: the receipt number is enough.'],
  ['payments.hint.other', 'Toute référence utile pour retrouver l’opération.', 'Any reference useful to find the operation.'],
  ['payments.endedArrears', ' — bail clos, arriérés', ' — ended lease, arrears'],
  ['payments.preview', 'Affectation proposée', 'Proposed allocation'],
  ['payments.openCharges', 'Reste dû sur ce bail', 'Still owed on this lease'],
  ['payments.openChargesTotal', 'Total dû', 'Total owed'],
  ['payments.openChargesNone', 'Rien n’est dû sur ce bail.', 'Nothing is owed on this lease.'],
  ['payments.prepayment', 'Avance locataire (non affectée)', 'Tenant prepayment (unallocated)'],
  ['payments.advanceHeld', 'Avance détenue : {amount}. Elle réglera les échéances ouvertes du bail, la plus ancienne d’abord, dès la prochaine émission.', 'Advance held: {amount}. It will pay the lease’s open charges, oldest first, as soon as the next charge is issued.'],
  ['payments.submit', 'Enregistrer et numéroter le reçu', 'Record and number the receipt'],
  ['payments.recorded', 'Reçu {number} — enregistré.', 'Receipt {number} — recorded.'],
  [
    'payments.duplicate',
    'Un encaissement identique (même bail, même montant, même date, même référence) existe déjà : {receipt}. S’il s’agit vraiment d’un second paiement, ajoutez la référence de la transaction ou confirmez ci-dessous.',
    'An identical receipt (same lease, amount, date and reference) already exists: {receipt}. If this really is a second payment, add the transaction reference or confirm below.',
  ],
  ['payments.secondPayment', 'C’est un second paiement', 'It is a second payment'],
  ['payments.receipt', 'Reçu', 'Receipt'],
  ['payments.inclPrepayment', 'dont avance', 'incl. prepayment'],
  ['payments.reversed', 'Contre-passé', 'Reversed'],
  ['payments.confirmed', 'Confirmé', 'Confirmed'],
  ['payments.laterReversed', 'contre-passé le {date}', 'reversed on {date}'],
  ['payments.reverse', 'Contre-passer', 'Reverse'],
  ['payments.reversedNotice', 'Reçu {receipt} contre-passé.', 'Receipt {receipt} reversed.'],
  ['payments.emptyTitle', 'Aucun encaissement', 'No receipts yet'],
  [
    'payments.emptyText',
    'Enregistrez ici chaque somme reçue d’un locataire ; un reçu numéroté est créé automatiquement.',
    'Record every amount received from a tenant here; a numbered receipt is created automatically.',
  ],
]);

// The charges screen.
export const chargeTexts = tableFromRows([
  ['charges.issueTitle', 'Émission des loyers', 'Rent issuance'],
  ['charges.issueRent', 'Émettre les loyers', 'Issue rent'],
  ['charges.applyLateFees', 'Appliquer les pénalités', 'Apply late fees'],
  ['charges.description', 'Libellé', 'Description'],
  ['charges.remaining', 'Reste', 'Balance'],
  ['charges.total', 'Total', 'Total'],
  ['charges.cancelReason', 'Motif de l’annulation (5 caractères minimum)', 'Cancellation reason (at least 5 characters)'],
  ['charges.confirmCancel', 'Annuler l’échéance', 'Cancel the charge'],
]);
