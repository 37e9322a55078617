import { tableFromRows } from './types';

// The rent issuance panel of the charges screen: how far ahead rent is issued, and what came of it.
export const chargeIssueTexts = tableFromRows([
  [
    'charges.issueText',
    'Les loyers du mois en cours sont émis automatiquement à l’ouverture du logiciel pour tous les baux actifs, sans doublon. Émettez ici les mois suivants ou appliquez les pénalités contractuelles aux loyers en retard.',
    'Rent for the current month is issued automatically when the app opens, for all active leases, without duplicates. Issue coming months here or apply contractual late fees to overdue rent.',
  ],
  ['charges.horizon', 'Émettre jusqu’à', 'Issue through'],
  ['charges.horizon.7', 'dans 7 jours', 'in 7 days'],
  ['charges.horizon.30', 'dans 30 jours', 'in 30 days'],
  ['charges.horizon.90', 'dans 90 jours', 'in 90 days'],
  ['charges.horizon.fiscal', 'la fin de l’exercice', 'the end of the fiscal year'],
  ['charges.issued', '{inserted} échéance(s) créée(s), {skipped} déjà existante(s).', '{inserted} charge(s) created, {skipped} already existed.'],
  ['charges.lateFeesApplied', '{inserted} pénalité(s) appliquée(s), {skipped} déjà appliquée(s).', '{inserted} late fee(s) applied, {skipped} already applied.'],
  ['charges.cancelled', 'Échéance annulée : {description}.', 'Charge cancelled: {description}.'],
  [
    'charges.closedMonths',
    '{count} mois en période clôturée laissé(s) de côté : {months}.',
    '{count} month(s) in a closed period left out: {months}.',
  ],
]);
