import { textPair, type TextPair } from '../lib/api';

export type SectionKey = 'pilot' | 'operations' | 'finance' | 'system';

export type ScreenKey =
  | 'dashboard'
  | 'owners'
  | 'properties'
  | 'tenants'
  | 'charges'
  | 'payments'
  | 'expenses'
  | 'accounting'
  | 'reports'
  | 'import'
  | 'settings';

export interface NavigationEntry {
  key: ScreenKey;
  labelKey: string;
  icon: string;
  section: SectionKey;
  /** Shown only under the usage profile "manager". */
  managerOnly: boolean;
  subtitle: TextPair;
}

export const navigationEntries: readonly NavigationEntry[] = [
  {
    key: 'dashboard', labelKey: 'nav.dashboard', icon: 'dashboard', section: 'pilot', managerOnly: false,
    subtitle: textPair(
      'Loyers attendus, encaissements, retards, trésorerie et occupation sur la période choisie.',
      'Expected rent, receipts, arrears, cash and occupancy over the selected period.'),
  },
  {
    key: 'owners', labelKey: 'nav.owners', icon: 'briefcase', section: 'operations', managerOnly: true,
    subtitle: textPair(
      'Les propriétaires pour le compte desquels vous gérez : identité, mandat, biens, comptes rendus.',
      'The owners you manage for: identity, mandate, properties, statements.'),
  },
  {
    key: 'properties', labelKey: 'nav.properties', icon: 'building', section: 'operations', managerOnly: false,
    subtitle: textPair(
      'Votre portefeuille : biens uniques et ensembles, avec leurs unités louables.',
      'Your portfolio: single properties and multi-unit buildings, with their units.'),
  },
  {
    key: 'tenants', labelKey: 'nav.tenants', icon: 'users', section: 'operations', managerOnly: false,
    subtitle: textPair(
      'Carnet de locataires et baux : conditions, échéances, pénalités et clôture.',
      'Tenant directory and leases: terms, due dates, late fees and termination.'),
  },
  {
    key: 'charges', labelKey: 'nav.charges', icon: 'calendar', section: 'operations', managerOnly: false,
    subtitle: textPair(
      'Loyers et autres sommes dues, générés depuis les baux ou saisis à la main.',
      'Rent and other amounts due, generated from leases or entered by hand.'),
  },
  {
    key: 'payments', labelKey: 'nav.payments', icon: 'arrow-down-circle', section: 'finance', managerOnly: false,
    subtitle: textPair(
      'Sommes reçues des locataires, affectées aux échéances, avec reçus numérotés.',
      'Amounts received from tenants, allocated to charges, with numbered receipts.'),
  },
  {
    key: 'expenses', labelKey: 'nav.expenses', icon: 'arrow-up-circle', section: 'finance', managerOnly: false,
    subtitle: textPair(
      'Dépenses par bien et par catégorie, réglées ou à payer.',
      'Expenses per property and category, paid or payable.'),
  },
  {
    key: 'accounting', labelKey: 'nav.accounting', icon: 'book', section: 'finance', managerOnly: false,
    subtitle: textPair(
      'Journal en partie double, balance et plan de comptes du référentiel choisi.',
      'Double-entry journal, trial balance and chart of accounts of the selected standard.'),
  },
  {
    key: 'reports', labelKey: 'nav.reports', icon: 'chart', section: 'finance', managerOnly: false,
    subtitle: textPair(
      'Compte de résultat, flux de trésorerie, bilan, état locatif et indicateurs.',
      'Income statement, cash flow, balance sheet, rent roll and indicators.'),
  },
  {
    key: 'import', labelKey: 'nav.import', icon: 'download', section: 'system', managerOnly: false,
    subtitle: textPair(
      'Reprise de vos données depuis Excel ou un fichier CSV : propriétaires, biens, locataires, baux, historique et dépenses.',
      'Bring your data over from Excel or a CSV file: owners, properties, tenants, leases, history and expenses.'),
  },
  {
    key: 'settings', labelKey: 'nav.settings', icon: 'settings', section: 'system', managerOnly: false,
    subtitle: textPair(
      'Organisation, sauvegardes, taux de change et journal d’audit.',
      'Organisation, backups, exchange rates and the audit log.'),
  },
];

export interface NavigationSection {
  key: SectionKey;
  title: TextPair;
}

export const navigationSections: readonly NavigationSection[] = [
  { key: 'pilot', title: textPair('Pilotage', 'Overview') },
  { key: 'operations', title: textPair('Gestion locative', 'Lettings') },
  { key: 'finance', title: textPair('Finances', 'Finance') },
  { key: 'system', title: textPair('Système', 'System') },
];

/** The screens on which the owner filter is shown and applies. */
export const ownerFilterScreens: readonly string[] = [
  'dashboard', 'properties', 'tenants', 'charges', 'payments', 'expenses', 'accounting', 'reports',
];

/** The entry of a screen key; unknown keys fall back to the dashboard. */
export function entryOf(screen: string): NavigationEntry {
  return navigationEntries.find((entry) => entry.key === screen) ?? navigationEntries[0];
}
