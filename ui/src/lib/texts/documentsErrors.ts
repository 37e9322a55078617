// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: receipts and documents.

import { row, type MessageRow } from './types';

export const documentErrorRows: readonly MessageRow[] = [
  row('DOCUMENT_PAYMENT_REQUIRED', 'Ce document demande un encaissement.', 'This document needs a payment.'),
  row('DOCUMENT_CHARGE_REQUIRED', 'Ce document demande une échéance.', 'This document needs a charge.'),
  row(
    'DOCUMENT_RECEIPT_NUMBER_MISSING',
    'Cet encaissement n’a pas de numéro de reçu : le document ne peut pas être établi.',
    'This payment has no receipt number: the document cannot be issued.',
  ),
  row(
    'DOCUMENT_NUMBER_MISMATCH',
    'Le numéro du document ne correspond pas à l’encaissement : rechargez l’écran.',
    'The document number does not match the payment: reload the screen.',
  ),
  row(
    'DOCUMENT_AMOUNT_MISMATCH',
    'Le montant du document ne correspond pas à l’encaissement : rechargez l’écran.',
    'The document amount does not match the payment: reload the screen.',
  ),
  row(
    'DOCUMENT_ALLOCATIONS_MISMATCH',
    'Les affectations du document ne correspondent pas à l’encaissement : rechargez l’écran.',
    'The document allocations do not match the payment: reload the screen.',
  ),
  row(
    'DOCUMENT_REVERSAL_MISMATCH',
    'La contre-passation du document ne correspond pas à l’encaissement : rechargez l’écran.',
    'The document reversal does not match the payment: reload the screen.',
  ),
  row('DOCUMENT_NOT_RENT', 'Une quittance ne s’établit que pour un loyer.', 'A rent receipt is only issued for rent.'),
  row(
    'DOCUMENT_RENT_NOT_SETTLED',
    'La quittance ne peut être établie que lorsque le loyer de la période est intégralement réglé.',
    'The rent receipt can only be issued once the period’s rent is fully settled.',
  ),
  row(
    'DOCUMENT_TARGET_NOT_PDF',
    'Le fichier doit porter l’extension .pdf.',
    'The file must have the .pdf extension.',
  ),
  row(
    'DOCUMENT_RENDER',
    'Le document PDF n’a pas pu être produit. Réessayez.',
    'The PDF document could not be produced. Try again.',
  ),
  row('DOCUMENT_KIND_UNKNOWN', 'Type de document inconnu.', 'Unknown document type.'),
];
