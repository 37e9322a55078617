// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: the accounting screen, its exports and the dashboard.

import { row, type MessageRow } from './types';

export const accountingErrorRows: readonly MessageRow[] = [
  row(
    'TEXT_TARGET_EXTENSION',
    'Le fichier doit porter l’extension .csv, .txt ou .tsv.',
    'The file must have the .csv, .txt or .tsv extension.',
  ),
  row(
    'unbalanced entry',
    'Écriture comptable déséquilibrée : opération refusée.',
    'Unbalanced journal entry: operation refused.',
  ),
  row('unknown account role', 'Compte comptable inconnu : opération refusée.', 'Unknown account: operation refused.'),
  row(
    'TEXT_TARGET_NOT_FILE',
    'Ce chemin désigne un lien ou un dossier, pas un fichier : choisissez un autre nom de fichier.',
    'This path is a link or a folder, not a file: choose another file name.',
  ),
  row(
    'a journal entry needs at least two lines',
    'Une écriture comptable doit compter au moins deux lignes : opération refusée.',
    'A journal entry needs at least two lines: operation refused.',
  ),
  row(
    'account code required',
    'Un compte comptable manque dans l’écriture : opération refusée.',
    'An account code is missing from the journal entry: operation refused.',
  ),
  row(
    'negative journal amount',
    'Montant négatif dans l’écriture comptable : opération refusée.',
    'Negative amount in the journal entry: operation refused.',
  ),
  row(
    'a line must be either debit or credit',
    'Chaque ligne d’écriture doit être soit au débit, soit au crédit : opération refusée.',
    'Each journal line must be either a debit or a credit: operation refused.',
  ),
  row(
    'journal totals out of range',
    'Les totaux de l’écriture comptable dépassent la limite permise : opération refusée.',
    'The journal entry’s totals exceed the allowed limit: operation refused.',
  ),
  row(
    'dashboard figures out of range',
    'Les montants du tableau de bord dépassent la limite permise.',
    'The dashboard amounts exceed the allowed limit.',
  ),
];
