import { tableFromRows } from './types';

// Receipts saved from the payments and charges screens.
export const documentTexts = tableFromRows([
  ['doc.receiptPdf.hint', 'Enregistrer le reçu en PDF (réimpression possible)', 'Save the receipt as PDF (can be reprinted)'],
  ['doc.rentReceipt.hint', 'Établir la quittance de loyer de la période (PDF)', 'Issue the rent receipt for the period (PDF)'],
  ['doc.receiptPdf.label', 'Reçu PDF {number}', 'Receipt PDF {number}'],
  ['doc.rentReceipt.label', 'Quittance de {description}', 'Rent receipt for {description}'],
]);

// The views of the charges list, where paid rent shows its rent receipt.
export const chargeViewTexts = tableFromRows([
  ['charges.views', 'Vue', 'View'],
  ['charges.listTitle', 'Échéances', 'Charges'],
  ['charges.view.open', 'Ouvertes', 'Open'],
  ['charges.view.paid', 'Réglées', 'Paid'],
  ['charges.view.cancelled', 'Annulées', 'Cancelled'],
  ['charges.view.all', 'Toutes', 'All'],
]);

// The receipts issued, in the tenant file.
export const tenantDocumentTexts = tableFromRows([
  ['tenantFile.documents', 'Documents émis', 'Documents issued'],
  ['tenantFile.documents.none', 'Aucun reçu ni quittance émis pour ce locataire.', 'No receipt or rent receipt issued for this tenant.'],
  ['tenantFile.document.payment_receipt', 'Reçu', 'Receipt'],
  ['tenantFile.document.rent_receipt', 'Quittance', 'Rent receipt'],
  ['tenantFile.document.show', 'Afficher le fichier', 'Show the file'],
]);
