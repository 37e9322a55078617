// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: expenses.

import { row, type MessageRow } from './types';

export const expenseErrorRows: readonly MessageRow[] = [
  row(
    'journal entry expense debit must equal the expense amount',
    'L’écriture de la dépense doit porter tout son montant en charge : opération refusée.',
    'The expense’s journal entry must record its full amount as an expense: operation refused.',
  ),
  row(
    'journal entry currency differs from expense currency',
    'L’écriture de la dépense n’est pas dans la devise de la dépense : opération refusée.',
    'The expense’s journal entry is not in the expense’s currency: operation refused.',
  ),
  row(
    'journal entry must move cash or the supplier payable by the expense amount',
    'L’écriture de la dépense doit sortir le montant de la trésorerie ou le porter au compte fournisseur : opération refusée.',
    'The expense’s journal entry must take the amount out of the treasury or owe it to the supplier: operation refused.',
  ),
];
