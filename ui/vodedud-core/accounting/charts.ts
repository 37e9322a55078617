// Charts of accounts of the three accounting standards. Every journal line names a role; the
// chart of the organization's standard gives the role its account code and labels. The labels are
// kept character for character (some use U+2019 and U+2014, others the plain apostrophe).

export type AccountType = 'asset' | 'liability' | 'equity' | 'revenue' | 'expense';

export const ACCOUNTING_STANDARDS = ['SYSCOHADA', 'IFRS', 'PCG'] as const;
export type AccountingStandard = (typeof ACCOUNTING_STANDARDS)[number];

export const ACCOUNT_ROLES = [
  'cash',
  'bank',
  'mobile_money',
  'tenant_receivable',
  'tenant_prepayment',
  'security_deposit_liability',
  'supplier_payable',
  'vat_collected',
  'vat_deductible',
  'investment_property',
  'accumulated_depreciation',
  'loan_payable',
  'owner_equity',
  'owner_drawings',
  'retained_earnings',
  'rent_revenue',
  'late_fee_revenue',
  'other_revenue',
  'expense_maintenance',
  'expense_utilities',
  'expense_insurance',
  'expense_property_tax',
  'expense_management_fees',
  'expense_bank_fees',
  'expense_other',
  'bad_debt_expense',
  'depreciation_expense',
  'interest_expense',
] as const;
export type AccountRole = (typeof ACCOUNT_ROLES)[number];

export const roleTypes: Readonly<Record<AccountRole, AccountType>> = {
  cash: 'asset',
  bank: 'asset',
  mobile_money: 'asset',
  tenant_receivable: 'asset',
  tenant_prepayment: 'liability',
  security_deposit_liability: 'liability',
  supplier_payable: 'liability',
  vat_collected: 'liability',
  vat_deductible: 'asset',
  investment_property: 'asset',
  accumulated_depreciation: 'asset',
  loan_payable: 'liability',
  owner_equity: 'equity',
  owner_drawings: 'equity',
  retained_earnings: 'equity',
  rent_revenue: 'revenue',
  late_fee_revenue: 'revenue',
  other_revenue: 'revenue',
  expense_maintenance: 'expense',
  expense_utilities: 'expense',
  expense_insurance: 'expense',
  expense_property_tax: 'expense',
  expense_management_fees: 'expense',
  expense_bank_fees: 'expense',
  expense_other: 'expense',
  bad_debt_expense: 'expense',
  depreciation_expense: 'expense',
  interest_expense: 'expense',
};

export const treasuryRoles: readonly AccountRole[] = ['cash', 'bank', 'mobile_money'];

export const nonOperatingExpenseRoles: readonly AccountRole[] = ['depreciation_expense', 'interest_expense'];

export interface LocalizedText {
  fr: string;
  en: string;
}

export interface Account {
  role: AccountRole;
  type: AccountType;
  code: string;
  name: LocalizedText;
  isCash: boolean;
  isOperating: boolean;
}

// role → [code, French label, English label]
type ChartTable = Readonly<Record<AccountRole, readonly [string, string, string]>>;

const CHARTS: Readonly<Record<AccountingStandard, ChartTable>> = {
  SYSCOHADA: {
    cash: ['571', 'Caisse', 'Cash on hand'],
    bank: ['521', 'Banques locales', 'Bank'],
    mobile_money: ['538', 'Mobile money (autres organismes financiers)', 'Mobile money'],
    tenant_receivable: ['411', 'Clients — locataires', 'Tenant receivables'],
    tenant_prepayment: ['4191', 'Clients, avances et acomptes reçus', 'Tenant prepayments'],
    security_deposit_liability: ['165', 'Dépôts et cautionnements reçus', 'Security deposits received'],
    supplier_payable: ['401', 'Fournisseurs', 'Trade payables'],
    vat_collected: ['4431', 'État, TVA facturée sur ventes', 'VAT collected'],
    vat_deductible: ['4452', 'État, TVA récupérable sur achats', 'VAT deductible'],
    investment_property: ['231', 'Bâtiments (immeubles de placement)', 'Investment property'],
    accumulated_depreciation: ['2831', 'Amortissements des bâtiments', 'Accumulated depreciation'],
    loan_payable: ['162', 'Emprunts auprès des établissements de crédit', 'Borrowings'],
    owner_equity: ['103', 'Capital personnel', "Owner's equity"],
    owner_drawings: ['104', "Compte de l'exploitant", 'Owner drawings'],
    retained_earnings: ['121', 'Report à nouveau', 'Retained earnings'],
    rent_revenue: ['7073', 'Locations', 'Rental income'],
    late_fee_revenue: ['7078', 'Pénalités de retard perçues', 'Late fee income'],
    other_revenue: ['758', 'Produits divers', 'Other income'],
    expense_maintenance: ['624', 'Entretien, réparations et maintenance', 'Repairs and maintenance'],
    expense_utilities: ['605', 'Eau, électricité et fournitures non stockables', 'Utilities'],
    expense_insurance: ['625', "Primes d'assurance", 'Insurance'],
    expense_property_tax: ['641', 'Impôts et taxes directs (taxe foncière)', 'Property taxes'],
    expense_management_fees: ['632', 'Honoraires et rémunérations d’intermédiaires', 'Management fees'],
    expense_bank_fees: ['631', 'Frais bancaires', 'Bank charges'],
    expense_other: ['638', 'Autres charges externes', 'Other operating expenses'],
    bad_debt_expense: ['6511', 'Pertes sur créances clients', 'Bad debt expense'],
    depreciation_expense: ['681', 'Dotations aux amortissements d’exploitation', 'Depreciation'],
    interest_expense: ['671', 'Intérêts des emprunts', 'Interest expense'],
  },

  IFRS: {
    cash: ['1000', 'Caisse', 'Cash on hand'],
    bank: ['1010', 'Banque', 'Bank'],
    mobile_money: ['1020', 'Mobile money', 'Mobile money'],
    tenant_receivable: ['1200', 'Créances locataires', 'Trade receivables — tenants'],
    tenant_prepayment: ['2000', 'Avances reçues des locataires', 'Tenant prepayments'],
    security_deposit_liability: ['2100', 'Dépôts de garantie à restituer', 'Security deposits payable'],
    supplier_payable: ['2200', 'Fournisseurs', 'Trade payables'],
    vat_collected: ['2300', 'TVA à payer', 'VAT payable'],
    vat_deductible: ['1300', 'TVA à récupérer', 'VAT receivable'],
    investment_property: ['1500', 'Immeubles de placement (IAS 40)', 'Investment property (IAS 40)'],
    accumulated_depreciation: ['1590', 'Amortissements cumulés', 'Accumulated depreciation'],
    loan_payable: ['2500', 'Emprunts', 'Borrowings'],
    owner_equity: ['3000', 'Capitaux propres', "Owner's equity"],
    owner_drawings: ['3100', 'Prélèvements du propriétaire', 'Owner drawings'],
    retained_earnings: ['3200', 'Résultats non distribués', 'Retained earnings'],
    rent_revenue: ['4000', 'Revenus locatifs (IFRS 16 bailleur)', 'Rental income (IFRS 16 lessor)'],
    late_fee_revenue: ['4100', 'Pénalités de retard', 'Late fee income'],
    other_revenue: ['4900', 'Autres produits', 'Other income'],
    expense_maintenance: ['5000', 'Entretien et réparations', 'Repairs and maintenance'],
    expense_utilities: ['5100', 'Eau et énergie', 'Utilities'],
    expense_insurance: ['5200', 'Assurances', 'Insurance'],
    expense_property_tax: ['5300', 'Taxes foncières', 'Property taxes'],
    expense_management_fees: ['5400', 'Honoraires de gestion', 'Management fees'],
    expense_bank_fees: ['5500', 'Frais bancaires', 'Bank charges'],
    expense_other: ['5900', 'Autres charges d’exploitation', 'Other operating expenses'],
    bad_debt_expense: ['5600', 'Pertes sur créances', 'Bad debt expense'],
    depreciation_expense: ['5700', 'Amortissements', 'Depreciation'],
    interest_expense: ['5800', 'Charges d’intérêts', 'Interest expense'],
  },

  PCG: {
    cash: ['531', 'Caisse', 'Cash on hand'],
    bank: ['512', 'Banque', 'Bank'],
    mobile_money: ['517', 'Autres organismes financiers', 'Mobile money'],
    tenant_receivable: ['411', 'Clients — locataires', 'Tenant receivables'],
    tenant_prepayment: ['4191', 'Clients, avances et acomptes reçus', 'Tenant prepayments'],
    security_deposit_liability: ['165', 'Dépôts et cautionnements reçus', 'Security deposits received'],
    supplier_payable: ['401', 'Fournisseurs', 'Trade payables'],
    vat_collected: ['44571', 'TVA collectée', 'VAT collected'],
    vat_deductible: ['44566', 'TVA déductible sur autres biens et services', 'VAT deductible'],
    investment_property: ['213', 'Constructions', 'Investment property'],
    accumulated_depreciation: ['2813', 'Amortissements des constructions', 'Accumulated depreciation'],
    loan_payable: ['164', 'Emprunts auprès des établissements de crédit', 'Borrowings'],
    owner_equity: ['101', 'Capital', "Owner's equity"],
    owner_drawings: ['108', "Compte de l'exploitant", 'Owner drawings'],
    retained_earnings: ['110', 'Report à nouveau', 'Retained earnings'],
    rent_revenue: ['7061', 'Loyers', 'Rental income'],
    late_fee_revenue: ['7088', 'Autres produits d’activités annexes (pénalités)', 'Late fee income'],
    other_revenue: ['758', 'Produits divers de gestion courante', 'Other income'],
    expense_maintenance: ['615', 'Entretien et réparations', 'Repairs and maintenance'],
    expense_utilities: ['606', 'Achats non stockés (eau, énergie)', 'Utilities'],
    expense_insurance: ['616', "Primes d'assurances", 'Insurance'],
    expense_property_tax: ['63512', 'Taxes foncières', 'Property taxes'],
    expense_management_fees: ['622', 'Rémunérations d’intermédiaires et honoraires', 'Management fees'],
    expense_bank_fees: ['627', 'Services bancaires', 'Bank charges'],
    expense_other: ['628', 'Divers (autres charges externes)', 'Other operating expenses'],
    bad_debt_expense: ['654', 'Pertes sur créances irrécouvrables', 'Bad debt expense'],
    depreciation_expense: ['6811', 'Dotations aux amortissements', 'Depreciation'],
    interest_expense: ['661', 'Charges d’intérêts', 'Interest expense'],
  },
};


function isStandard(standard: string): standard is AccountingStandard {
  return (ACCOUNTING_STANDARDS as readonly string[]).includes(standard);
}

function isRole(role: string): role is AccountRole {
  return Object.prototype.hasOwnProperty.call(roleTypes, role);
}

/** The type of a role's account; null for a text that is no role. */
export function roleTypeOf(role: string): AccountType | null {
  return isRole(role) ? roleTypes[role] : null;
}

/** True for the roles of the treasury accounts (cash, bank, mobile money). */
export function isTreasuryRole(role: string): boolean {
  return (treasuryRoles as readonly string[]).includes(role);
}

function chartTable(standard: string): ChartTable {
  if (!isStandard(standard)) throw new Error(`UNKNOWN_ACCOUNTING_STANDARD:${standard}`);
  return CHARTS[standard];
}

function makeAccount(role: AccountRole, entry: readonly [string, string, string]): Account {
  const type = roleTypes[role];
  return {
    role,
    type,
    code: entry[0],
    name: { fr: entry[1], en: entry[2] },
    isCash: treasuryRoles.includes(role),
    isOperating: type === 'expense' && !nonOperatingExpenseRoles.includes(role),
  };
}

/** The 28 accounts of a standard's chart, in role order. */
export function chartOfAccounts(standard: AccountingStandard | string): Account[] {
  const table = chartTable(standard);
  return ACCOUNT_ROLES.map((role) => makeAccount(role, table[role]));
}

/** The account of one role; a name outside the 28 roles throws "UNKNOWN_ACCOUNT_ROLE:<role>". */
export function accountForRole(standard: AccountingStandard | string, role: string): Account {
  const table = chartTable(standard);
  if (!isRole(role)) throw new Error(`UNKNOWN_ACCOUNT_ROLE:${role}`);
  return makeAccount(role, table[role]);
}

export interface StandardLabel {
  standard: AccountingStandard;
  name: LocalizedText;
  scope: LocalizedText;
}

/** Display names and scope texts, in the order the organization form offers them. */
export const standardLabels: readonly StandardLabel[] = [
  {
    standard: 'SYSCOHADA',
    name: { fr: 'SYSCOHADA révisé', en: 'Revised SYSCOHADA' },
    scope: { fr: 'Bénin, Côte d’Ivoire, Sénégal, Togo, Cameroun et 12 autres États membres OHADA', en: 'Benin, Côte d’Ivoire, Senegal, Togo, Cameroon and 12 other OHADA member states' },
  },

  {
    standard: 'IFRS',
    name: { fr: 'IFRS (plan générique)', en: 'IFRS (generic chart)' },
    scope: { fr: 'Présentation internationale : IAS 1, IAS 7, IAS 40, IFRS 16 bailleur', en: 'International presentation: IAS 1, IAS 7, IAS 40, IFRS 16 lessor' },
  },

  {
    standard: 'PCG',
    name: { fr: 'Plan comptable général', en: 'French GAAP (PCG)' },
    scope: { fr: 'France et DOM', en: 'France and overseas departments' },
  },
];
