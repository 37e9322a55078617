import { tableFromRows } from './types';

// The expenses screen, the manual charge of the charges screen and the dates of the list filter.
export const expenseTexts = tableFromRows([
  ['list.from', 'Du', 'From'],
  ['list.to', 'Au', 'To'],
  ['expenses.formTitle', 'Enregistrer une dépense', 'Record an expense'],
  ['expenses.listTitle', 'Dépenses', 'Expenses'],
  ['expenses.optional', ' (facultatif)', ' (optional)'],
  ['expenses.category', 'Catégorie', 'Category'],
  ['expenses.vendor', 'Fournisseur', 'Vendor'],
  ['expenses.paidNow', 'Réglée immédiatement', 'Paid immediately'],
  ['expenses.method', 'Moyen', 'Method'],
  ['expenses.entryPaid', 'Écriture : charge au débit, trésorerie au crédit.', 'Entry: expense debit, cash credit.'],
  ['expenses.entryOwed', 'Écriture : charge au débit, dette fournisseur au crédit.', 'Entry: expense debit, trade payable credit.'],
  ['expenses.payable', 'À payer', 'Payable'],
  ['expenses.emptyTitle', 'Aucune dépense', 'No expenses yet'],
  [
    'expenses.emptyText',
    'Saisissez les dépenses par bien : entretien, eau et énergie, assurance, taxes, honoraires…',
    'Enter expenses per property: maintenance, utilities, insurance, taxes, fees…',
  ],
  ['expenses.draftLabel', 'Dépense en cours', 'Expense in progress'],
  ['charges.manual', 'Échéance manuelle', 'Manual charge'],
  ['charges.manualTitle', 'Nouvelle échéance manuelle', 'New manual charge'],
  [
    'charges.manualText',
    'Pour une somme due hors loyer automatique : charges d’eau ou d’électricité refacturées, frais, régularisation.',
    'For an amount due outside automatic rent: re-invoiced utilities, fees, adjustments.',
  ],
  ['charges.chooseUnit', '— Choisir une unité —', '— Choose a unit —'],
  ['charges.unit', 'Unité', 'Unit'],
  ['charges.category', 'Catégorie', 'Category'],
  ['charges.descriptionPlaceholder', 'Ex. Eau et électricité — septembre', 'e.g. Utilities — September'],
  ['charges.dueDate', 'Échéance', 'Due'],
  ['charges.added', 'Échéance ajoutée.', 'Charge added.'],
  ['charges.manualSubmit', 'Ajouter l’échéance', 'Add the charge'],
  ['charges.manualDraft', 'Échéance manuelle', 'Manual charge'],
]);
