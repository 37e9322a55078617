import { tableFromRows } from './types';

// Statements, consolidation and the reports' figures. The other journal source types and the
// cash-flow categories are in the base table.
export const statementTexts = tableFromRows([
  ['source.deposit_transfer', 'Transfert de dépôts (changement de propriétaire)', 'Deposit transfer (owner change)'],
  ['source.expense_reversal', 'Annulation de dépense', 'Expense reversal'],

  ['income.nonOperating', 'Financement et amortissements', 'Financing and depreciation'],

  ['consolidation.title', 'Consolidé en {currency}', 'Consolidated in {currency}'],
  [
    'consolidation.description',
    'Somme des devises, chacune convertie au dernier taux connu au {date}.',
    'Sum of the currencies, each converted at the latest rate known on {date}.',
  ],
  ['consolidation.rate', '1 {currency} = {rate} {reporting} (taux du {date})', '1 {currency} = {rate} {reporting} (rate of {date})'],
  [
    'consolidation.missing',
    'Aucun taux {currency} → {reporting} au {date} : ces montants ne sont pas dans le total. Saisissez un taux dans Paramètres › Taux de change.',
    'No {currency} → {reporting} rate on {date}: these amounts are not in the total. Enter a rate under Settings › Exchange rates.',
  ],
  ['consolidation.netOperating', 'Résultat d’exploitation', 'Operating result'],
  ['consolidation.receivables', 'Impayés (hors dépôts)', 'Receivables (excl. deposits)'],
  ['consolidation.revenue', 'Total des produits', 'Total revenue'],
  ['consolidation.noi', 'Résultat opérationnel net (NOI)', 'Net operating income (NOI)'],
  ['consolidation.netResult', 'Résultat net', 'Net result'],
  ['consolidation.assets', 'Total actif', 'Total assets'],
  ['consolidation.liabilities', 'Total passif et capitaux propres', 'Total liabilities and equity'],
  ['consolidation.closingCash', 'Trésorerie de clôture', 'Closing cash'],
]);
