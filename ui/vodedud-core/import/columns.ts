// The column models of the import entities: fields, headers in both languages, kinds,
// synonyms, fixed lists, examples and help texts.

import {
  ALL_UNIT_TYPES,
  allowedUnitTypesFor,
  categoryOfPropertyType,
  propertyTypes,
  unitTypes,
  type Category,
} from '../propertyKinds';
import type { ImportOption } from './values';

export type ImportEntity = 'owners' | 'properties' | 'tenants' | 'leases' | 'history' | 'expenses';

export const importEntities: readonly ImportEntity[] = ['owners', 'properties', 'tenants', 'leases', 'history', 'expenses'];

type Texts = { readonly fr: string; readonly en: string };

export interface ImportEntityInfo {
  title: Texts;
  description: Texts;
  plural: Texts;
  /** The entity's word in template file names. */
  fileWord: Texts;
  /** Offered only under the manager profile. */
  managerOnly: boolean;
}

export const importEntityInfo: Readonly<Record<ImportEntity, ImportEntityInfo>> = {
  owners: {
    title: { fr: 'Propriétaires', en: 'Owners' },
    description: {
      fr: 'Les propriétaires pour le compte desquels vous gérez (profil gestionnaire).',
      en: 'The owners you manage for (manager profile).',
    },
    plural: { fr: 'ces propriétaires', en: 'these owners' },
    fileWord: { fr: 'proprietaires', en: 'owners' },
    managerOnly: true,
  },
  properties: {
    title: { fr: 'Biens et unités', en: 'Properties and units' },
    description: {
      fr: 'Une ligne par unité louable ; les lignes portant le même nom de bien forment un ensemble.',
      en: 'One row per lettable unit; rows sharing a property name form a multi-unit property.',
    },
    plural: { fr: 'ces biens ou unités', en: 'these properties or units' },
    fileWord: { fr: 'biens', en: 'properties' },
    managerOnly: false,
  },
  tenants: {
    title: { fr: 'Locataires', en: 'Tenants' },
    description: {
      fr: 'Identité, coordonnées et informations complémentaires facultatives.',
      en: 'Identity, contact details and optional additional details.',
    },
    plural: { fr: 'ces locataires', en: 'these tenants' },
    fileWord: { fr: 'locataires', en: 'tenants' },
    managerOnly: false,
  },
  leases: {
    title: { fr: 'Baux', en: 'Leases' },
    description: {
      fr: 'Baux en cours ou terminés, rattachés à des unités et locataires déjà importés.',
      en: 'Current or ended leases, attached to units and tenants already imported.',
    },
    plural: { fr: 'ces baux', en: 'these leases' },
    fileWord: { fr: 'baux', en: 'leases' },
    managerOnly: false,
  },
  history: {
    title: { fr: 'Historique et soldes d’ouverture', en: 'History and opening balances' },
    description: {
      fr: 'Échéances passées, encaissements reçus ou impayé à une date, pour reprendre les comptes en cours.',
      en: 'Past charges, received payments or an unpaid balance at a date, to carry over accounts in progress.',
    },
    plural: { fr: 'ces opérations', en: 'these operations' },
    fileWord: { fr: 'historique', en: 'history' },
    managerOnly: false,
  },
  expenses: {
    title: { fr: 'Dépenses', en: 'Expenses' },
    description: {
      fr: 'Dépenses par bien : entretien, eau et électricité, assurance, impôts, honoraires…',
      en: 'Expenses per property: maintenance, utilities, insurance, taxes, fees…',
    },
    plural: { fr: 'ces dépenses', en: 'these expenses' },
    fileWord: { fr: 'depenses', en: 'expenses' },
    managerOnly: false,
  },
};

export type ColumnKind =
  | 'text'
  | 'amount'
  | 'date'
  | 'integer'
  | 'decimal'
  | 'percent'
  | 'enum'
  | 'email'
  | 'phone'
  | 'country'
  | 'currency';

/** What the template tells of each kind, and the cell format of its template column. */
export const columnKinds: Readonly<Record<ColumnKind, { format: Texts; cell: 'text' | 'number' | 'integer' | 'date' }>> = {
  text: { format: { fr: 'Texte', en: 'Text' }, cell: 'text' },
  amount: { format: { fr: 'Montant (nombre, sans symbole)', en: 'Amount (number, no symbol)' }, cell: 'number' },
  date: { format: { fr: 'Date (JJ/MM/AAAA ou AAAA-MM-JJ)', en: 'Date (MM/DD/YYYY or YYYY-MM-DD)' }, cell: 'date' },
  integer: { format: { fr: 'Nombre entier', en: 'Whole number' }, cell: 'integer' },
  decimal: { format: { fr: 'Nombre', en: 'Number' }, cell: 'number' },
  percent: { format: { fr: 'Pourcentage (5 pour 5 %)', en: 'Percentage (5 for 5%)' }, cell: 'number' },
  enum: { format: { fr: 'Liste', en: 'List' }, cell: 'text' },
  email: { format: { fr: 'E-mail', en: 'E-mail' }, cell: 'text' },
  phone: { format: { fr: 'Téléphone (texte)', en: 'Phone (text)' }, cell: 'text' },
  country: { format: { fr: 'Code pays ISO à 2 lettres (BJ, CI, FR…)', en: 'Two-letter ISO country code (BJ, CI, FR…)' }, cell: 'text' },
  currency: { format: { fr: 'Code devise ISO (XOF, EUR…) ou FCFA', en: 'ISO currency code (XOF, EUR…) or FCFA' }, cell: 'text' },
};

export interface ImportColumn {
  key: string;
  label: Texts;
  kind: ColumnKind;
  required: boolean;
  /** Synonyms of the header, as comparison keys. */
  aliases: readonly string[];
  /** The French example, or null. */
  example: string | null;
  /** The English example where it is not derived from the French one. */
  exampleEn?: string;
  options?: readonly ImportOption[];
  help?: Texts;
  /** The column exists only under the manager profile. */
  managerOnly?: boolean;
}

// ---- fixed lists ----

const option = (value: string, fr: string, en: string, aliases: readonly string[] = []): ImportOption => ({
  value,
  label: { fr, en },
  aliases,
});

const propertyTypeAliases: Readonly<Record<string, readonly string[]>> = {
  apartment: ['appartement', 'appart'],
  house: ['maison'],
  shop: ['boutique', 'local', 'local_commercial', 'magasin', 'shop'],
  warehouse: ['entrepot'],
  parking: ['parking', 'garage'],
  other_single: ['autre', 'other'],
  rental_house: ['concession'],
  apartment_building: ['immeuble', 'building'],
  residential_complex: ['residence', 'complexe'],
  mixed_building: ['immeuble_mixte', 'mixte'],
  shopping_center: ['centre_commercial', 'galerie', 'shopping_center'],
  other_multi: ['autre_ensemble'],
};

const unitTypeAliases: Readonly<Record<string, readonly string[]>> = {
  apartment: ['appartement'],
  shop: ['boutique', 'local', 'local_commercial'],
  warehouse: ['entrepot'],
  parking: ['garage'],
};

export const propertyTypeOptions: readonly ImportOption[] = propertyTypes.map((entry) =>
  option(entry.key, entry.label.fr, entry.label.en, propertyTypeAliases[entry.key]),
);

export const unitTypeOptions: readonly ImportOption[] = unitTypes.map((entry) =>
  option(entry.key, entry.label.fr, entry.label.en, unitTypeAliases[entry.key]),
);

export const chargeCategoryOptions: readonly ImportOption[] = [
  option('rent', 'Loyer', 'Rent', ['loyer']),
  option('deposit', 'Dépôt de garantie', 'Security deposit', ['depot', 'caution', 'deposit']),
  option('fee', 'Pénalité de retard', 'Late fee', ['penalite', 'penalty', 'late_fee']),
  option('utilities', 'Charges (eau, électricité)', 'Utilities', ['charges', 'eau', 'electricite']),
  option('other', 'Autre', 'Other'),
];

export const paymentMethodOptions: readonly ImportOption[] = [
  option('cash', 'Espèces', 'Cash', ['espece', 'especes', 'liquide']),
  option('bank_transfer', 'Virement', 'Bank transfer', ['virement_bancaire', 'banque', 'transfer']),
  option('mobile_money', 'Mobile money', 'Mobile money', [
    'mobile', 'momo', 'mtn_momo', 'moov_money', 'flooz', 'orange_money', 'wave',
  ]),
  option('card', 'Carte', 'Card', ['carte_bancaire']),
  option('cheque', 'Chèque', 'Cheque', ['check']),
  option('other', 'Autre', 'Other'),
];

export const expenseCategoryOptions: readonly ImportOption[] = [
  option('maintenance', 'Entretien et réparations', 'Maintenance and repairs', ['entretien', 'reparation', 'reparations', 'travaux']),
  option('utilities', 'Eau, électricité', 'Utilities', ['eau', 'electricite', 'charges']),
  option('insurance', 'Assurance', 'Insurance'),
  option('property_tax', 'Impôts et taxes (taxe foncière)', 'Property tax', ['taxe_fonciere', 'impots', 'taxes', 'impot_foncier']),
  option('management_fees', 'Honoraires de gestion', 'Management fees', ['honoraires', 'gestion']),
  option('bank_fees', 'Frais bancaires', 'Bank fees', ['frais_bancaires', 'agios']),
  option('interest', 'Intérêts d’emprunt', 'Loan interest', ['interets', 'interets_d_emprunt']),
  option('other', 'Autre', 'Other'),
];

export const historyRowTypeOptions: readonly ImportOption[] = [
  option('charge', 'Échéance', 'Charge', ['echeance', 'facture', 'appel']),
  option('payment', 'Encaissement', 'Payment', ['paiement', 'recu', 'receipt', 'versement']),
  option('opening_balance', 'Solde d’ouverture', 'Opening balance', ['solde', 'solde_ouverture', 'opening', 'report']),
];

export const ownerKindOptions: readonly ImportOption[] = [
  option('person', 'Personne physique', 'Individual', ['personne', 'particulier', 'individual']),
  option('company', 'Société', 'Company', ['societe', 'entreprise', 'sci', 'sarl']),
];

export const idDocumentTypeOptions: readonly ImportOption[] = [
  option('national_id', 'Carte d’identité', 'National identity card', ['cni', 'carte_d_identite', 'cip']),
  option('passport', 'Passeport', 'Passport'),
  option('residence_permit', 'Titre de séjour', 'Residence permit', ['carte_de_sejour', 'titre_de_sejour']),
  option('other', 'Autre pièce', 'Other document', ['autre']),
];

/** The category of each property type. */
export const propertyCategoryByType: Readonly<Record<string, Category>> = Object.fromEntries(
  propertyTypes.map((entry) => [entry.key, categoryOfPropertyType(entry.key)]),
);

/** The unit types a property type accepts; every unit type for an unknown type. */
export function allowedUnitTypes(propertyType: string): readonly string[] {
  return allowedUnitTypesFor(propertyType);
}

export const allUnitTypes: readonly string[] = ALL_UNIT_TYPES;

// ---- sample values of the examples ----

/** The reserved domains of the template's example e-mail addresses (French, English). */
export const exampleEmailDomains = { fr: 'exemple.invalid', en: 'example.invalid' } as const;

const SAMPLE_FIRST_NAME = 'Aïcha';
const SAMPLE_LAST_NAME = 'DOSSOU';
const SAMPLE_EMAIL = { fr: `aicha.dossou@${exampleEmailDomains.fr}`, en: `aicha.dossou@${exampleEmailDomains.en}` };
const SAMPLE_STREET = 'Rue 12, quartier Haie Vive';
const SAMPLE_PROPERTY = 'Résidence Les Palmiers';
const SAMPLE_PHONE = '+229 01 97 00 00 00';

// ---- the columns of each entity ----

const col = (
  key: string,
  fr: string,
  en: string,
  kind: ColumnKind,
  required: boolean,
  aliases: readonly string[],
  example: string | null,
  extra: Partial<Pick<ImportColumn, 'options' | 'help' | 'managerOnly' | 'exampleEn'>> = {},
): ImportColumn => ({ key, label: { fr, en }, kind, required, aliases, example, ...extra });

const email = (key: string, fr: string, en: string, aliases: readonly string[]): ImportColumn =>
  col(key, fr, en, 'email', false, aliases, SAMPLE_EMAIL.fr, { exampleEn: SAMPLE_EMAIL.en });

const help = (fr: string, en: string): { help: Texts } => ({ help: { fr, en } });

const TENANT_MATCH_HELP = help(
  'Le locataire est retrouvé par e-mail, téléphone ou nom et prénom, dans cet ordre.',
  'The tenant is matched by e-mail, phone or last and first name, in that order.',
);
const UNIT_IN_MULTI_HELP = help('Obligatoire pour un ensemble à plusieurs unités.', 'Required for a multi-unit property.');
const NOTES = col('notes', 'Notes', 'Notes', 'text', false, ['notes', 'note', 'commentaire'], null);
const PROPERTY_NAME = col('property_name', 'Nom du bien', 'Property name', 'text', true,
  ['bien', 'nom_du_bien', 'property', 'property_name', 'immeuble'], SAMPLE_PROPERTY);
const UNIT_LABEL = col('unit_label', 'Unité', 'Unit', 'text', false, ['unite', 'unit', 'unit_label', 'lot', 'logement'], 'A1',
  UNIT_IN_MULTI_HELP);
const TENANT_IDENTIFIERS: readonly ImportColumn[] = [
  col('tenant_last_name', 'Nom du locataire', 'Tenant last name', 'text', false,
    ['locataire', 'nom_du_locataire', 'tenant', 'tenant_last_name'], SAMPLE_LAST_NAME),
  col('tenant_first_name', 'Prénom du locataire', 'Tenant first name', 'text', false,
    ['prenom_du_locataire', 'tenant_first_name'], SAMPLE_FIRST_NAME),
  email('tenant_email', 'E-mail du locataire', 'Tenant e-mail', ['email_du_locataire', 'tenant_email', 'courriel_du_locataire']),
  col('tenant_phone', 'Téléphone du locataire', 'Tenant phone', 'phone', false,
    ['telephone_du_locataire', 'tenant_phone'], SAMPLE_PHONE, TENANT_MATCH_HELP),
];

const ownerColumns: readonly ImportColumn[] = [
  col('kind', 'Type de propriétaire', 'Owner type', 'enum', false, ['type', 'type_de_proprietaire', 'kind', 'nature'],
    'Personne physique', { options: ownerKindOptions, ...help('Par défaut : personne physique.', 'Default: individual.') }),
  col('name', 'Nom ou raison sociale', 'Name or company name', 'text', true,
    ['nom', 'raison_sociale', 'name', 'proprietaire', 'owner'], SAMPLE_LAST_NAME),
  col('first_name', 'Prénom', 'First name', 'text', false, ['prenom', 'prenoms', 'first_name'], SAMPLE_FIRST_NAME),
  col('legal_form', 'Forme juridique', 'Legal form', 'text', false, ['forme_juridique', 'legal_form'], 'SCI'),
  col('registration_id', 'Identifiant fiscal (IFU, RCCM…)', 'Tax ID (IFU, RCCM…)', 'text', false,
    ['ifu', 'rccm', 'identifiant_fiscal', 'registration_id', 'siret'], 'IFU 0000000000000'),
  email('email', 'E-mail', 'E-mail', ['email', 'e_mail', 'courriel', 'mail']),
  col('phone', 'Téléphone', 'Phone', 'phone', false, ['telephone', 'phone', 'tel', 'mobile'], SAMPLE_PHONE),
  col('address_line_1', 'Adresse', 'Address', 'text', false, ['adresse', 'address', 'address_line_1'], SAMPLE_STREET),
  col('address_line_2', 'Complément d’adresse', 'Address line 2', 'text', false, ['complement', 'address_line_2'], null),
  col('city', 'Ville', 'City', 'text', false, ['ville', 'city'], 'Cotonou'),
  col('country_code', 'Pays (ISO 2 lettres)', 'Country (ISO 2 letters)', 'country', false, ['pays', 'country', 'country_code'], 'BJ'),
  NOTES,
];

const propertyColumns: readonly ImportColumn[] = [
  col('property_name', 'Nom du bien', 'Property name', 'text', true,
    ['bien', 'nom', 'nom_du_bien', 'property', 'property_name', 'immeuble'], SAMPLE_PROPERTY,
    help('Un ensemble à plusieurs unités : une ligne par unité, même nom de bien.', 'Multi-unit property: one row per unit, same property name.')),
  col('owner', 'Propriétaire', 'Owner', 'text', true, ['proprietaire', 'owner', 'mandant'], `${SAMPLE_FIRST_NAME} ${SAMPLE_LAST_NAME}`, {
    managerOnly: true,
    ...help('Nom du propriétaire tel qu’il figure dans l’écran Propriétaires, ou son e-mail.', 'Owner name as shown in the Owners screen, or their e-mail.'),
  }),
  col('property_type', 'Type de bien', 'Property type', 'enum', false, ['type', 'type_de_bien', 'property_type', 'nature'],
    'Immeuble d’habitation', {
      options: propertyTypeOptions,
      ...help(
        'Par défaut : appartement (une ligne) ou immeuble d’habitation (plusieurs lignes).',
        'Default: apartment (one row) or apartment building (several rows).',
      ),
    }),
  col('unit_label', 'Unité', 'Unit', 'text', false, ['unite', 'unit', 'unit_label', 'lot', 'logement', 'n_unite', 'numero'], 'A1',
    help(
      'Obligatoire pour un ensemble ; pour un bien unique, le nom du bien est repris.',
      'Required for multi-unit properties; single properties reuse the property name.',
    )),
  col('unit_type', 'Type d’unité', 'Unit type', 'enum', false, ['type_d_unite', 'unit_type', 'type_unite'], 'Appartement',
    { options: unitTypeOptions }),
  col('monthly_rent', 'Loyer mensuel', 'Monthly rent', 'amount', false, ['loyer', 'loyer_mensuel', 'rent', 'monthly_rent'], '150000'),
  col('security_deposit', 'Dépôt de garantie', 'Security deposit', 'amount', false,
    ['depot', 'depot_de_garantie', 'caution', 'deposit', 'security_deposit'], '300000'),
  col('surface_m2', 'Surface (m²)', 'Surface (m²)', 'decimal', false, ['surface', 'surface_m2', 'superficie', 'area'], '45'),
  col('address_line_1', 'Adresse', 'Address', 'text', false, ['adresse', 'address', 'address_line_1', 'rue'], SAMPLE_STREET),
  col('address_line_2', 'Complément d’adresse', 'Address line 2', 'text', false, ['adresse_2', 'complement', 'address_line_2'], null),
  col('city', 'Ville', 'City', 'text', true, ['ville', 'city', 'localite', 'commune'], 'Cotonou'),
  col('country_code', 'Pays (ISO 2 lettres)', 'Country (ISO 2 letters)', 'country', false, ['pays', 'country', 'country_code', 'iso'], 'BJ',
    help('Par défaut : pays de l’organisation.', 'Default: the organisation’s country.')),
  col('currency', 'Devise (ISO 4217)', 'Currency (ISO 4217)', 'currency', false, ['devise', 'currency', 'monnaie'], 'XOF',
    help(
      'Par défaut : devise de présentation de l’organisation. « FCFA » est accepté.',
      'Default: the organisation’s reporting currency. “FCFA” is accepted.',
    )),
  col('acquisition_date', 'Date d’acquisition', 'Acquisition date', 'date', false,
    ['date_d_acquisition', 'acquisition_date', 'acquisition'], '15/03/2020'),
  col('acquisition_cost', 'Coût d’acquisition', 'Acquisition cost', 'amount', false,
    ['cout_d_acquisition', 'acquisition_cost', 'prix_d_achat', 'cout'], '50000000'),
  col('current_value', 'Valeur estimée', 'Estimated value', 'amount', false, ['valeur', 'valeur_estimee', 'current_value', 'value'], '60000000'),
  col('valuation_date', 'Date d’évaluation', 'Valuation date', 'date', false, ['date_d_evaluation', 'valuation_date'], '01/01/2026'),
  col('notes', 'Notes', 'Notes', 'text', false, ['notes', 'note', 'commentaire', 'remarques'], null),
];

const tenantColumns: readonly ImportColumn[] = [
  col('last_name', 'Nom', 'Last name', 'text', true, ['nom', 'last_name', 'lastname', 'nom_de_famille', 'surname'], SAMPLE_LAST_NAME),
  col('first_name', 'Prénom', 'First name', 'text', true, ['prenom', 'first_name', 'firstname', 'prenoms'], SAMPLE_FIRST_NAME),
  email('email', 'E-mail', 'E-mail', ['email', 'e_mail', 'courriel', 'mail']),
  col('phone', 'Téléphone', 'Phone', 'phone', false, ['telephone', 'phone', 'tel', 'mobile', 'gsm', 'phone_e164'], SAMPLE_PHONE,
    help(
      'Format international, ou national du pays de l’organisation (Bénin : 10 chiffres commençant par 01).',
      'International format, or the national format of the organisation’s country (Benin: 10 digits starting with 01).',
    )),
  NOTES,
  col('profession', 'Profession', 'Occupation', 'text', false, ['profession', 'metier', 'occupation'], 'Enseignant'),
  col('employer', 'Employeur', 'Employer', 'text', false, ['employeur', 'employer', 'entreprise'], null),
  col('emergency_contact_name', 'Contact d’urgence', 'Emergency contact', 'text', false,
    ['contact_d_urgence', 'emergency_contact', 'emergency_contact_name'], null),
  col('emergency_contact_phone', 'Téléphone du contact d’urgence', 'Emergency contact phone', 'phone', false,
    ['telephone_d_urgence', 'emergency_contact_phone'], null),
  col('emergency_contact_relation', 'Lien avec le locataire', 'Relationship to the tenant', 'text', false,
    ['lien', 'lien_avec_le_locataire', 'relation'], null),
  col('guarantor_name', 'Garant', 'Guarantor', 'text', false, ['garant', 'guarantor', 'caution_solidaire', 'guarantor_name'], null),
  col('guarantor_phone', 'Téléphone du garant', 'Guarantor phone', 'phone', false, ['telephone_du_garant', 'guarantor_phone'], null),
  col('guarantor_address', 'Adresse du garant', 'Guarantor address', 'text', false, ['adresse_du_garant', 'guarantor_address'], null),
  col('id_document_type', 'Type de pièce d’identité', 'Identity document type', 'enum', false,
    ['type_de_piece', 'piece_d_identite', 'id_document_type'], 'Passeport', { options: idDocumentTypeOptions }),
  col('id_document_number', 'Numéro de la pièce', 'Document number', 'text', false,
    ['numero_de_piece', 'numero_de_la_piece', 'id_document_number'], null, help('Exige le type de pièce.', 'Requires the document type.')),
];

const leaseColumns: readonly ImportColumn[] = [
  PROPERTY_NAME,
  UNIT_LABEL,
  ...TENANT_IDENTIFIERS,
  col('starts_on', 'Début du bail', 'Lease start', 'date', true, ['debut', 'date_de_debut', 'starts_on', 'start', 'debut_du_bail'], '01/09/2026'),
  col('ends_on', 'Fin du bail', 'Lease end', 'date', false, ['fin', 'date_de_fin', 'ends_on', 'end', 'fin_du_bail'], null,
    help('Une date passée importe le bail comme terminé.', 'A past date imports the lease as ended.')),
  col('due_day', 'Jour d’échéance', 'Due day', 'integer', false, ['jour', 'jour_d_echeance', 'due_day', 'echeance'], '5',
    help('De 1 à 31. Par défaut : 5.', 'From 1 to 31. Default: 5.')),
  col('monthly_rent', 'Loyer mensuel', 'Monthly rent', 'amount', true, ['loyer', 'loyer_mensuel', 'rent', 'monthly_rent'], '150000'),
  col('security_deposit', 'Dépôt de garantie', 'Security deposit', 'amount', false,
    ['depot', 'depot_de_garantie', 'caution', 'deposit', 'security_deposit'], '300000',
    help('Crée l’échéance du dépôt, comme une saisie.', 'Creates the deposit charge, as manual entry does.')),
  col('deposit_received_on', 'Dépôt encaissé le', 'Deposit received on', 'date', false,
    ['depot_encaisse_le', 'deposit_received_on', 'date_du_depot'], null,
    help('Renseignée, le dépôt est enregistré comme encaissé à cette date.', 'When filled, the deposit is recorded as received on that date.')),
  col('deposit_method', 'Moyen du dépôt', 'Deposit method', 'enum', false, ['moyen_du_depot', 'deposit_method'], 'Espèces',
    { options: paymentMethodOptions, ...help('Par défaut : espèces.', 'Default: cash.') }),
  col('charge_tracking_starts_on', 'Suivi des loyers à partir du', 'Track rent from', 'date', false,
    ['suivi', 'suivi_a_partir_du', 'charge_tracking_starts_on', 'tracking'], '01/09/2026',
    help(
      'Premier mois dont Quillmere émet le loyer. Par défaut : le mois en cours ; importez les mois antérieurs dans l’historique.',
      'First month for which Quillmere issues rent. Default: the current month; import earlier months as history.',
    )),
  col('late_fee_rate_percent', 'Pénalité de retard (%)', 'Late fee (%)', 'percent', false,
    ['penalite', 'penalite_pct', 'late_fee', 'late_fee_rate_percent', 'taux_de_penalite'], '5',
    help('Renseignée, active la clause (5 pour 5 %).', 'When filled, enables the clause (5 for 5%).')),
  col('late_fee_after_days', 'Pénalité après (jours)', 'Late fee after (days)', 'integer', false,
    ['delai', 'penalite_apres_jours', 'late_fee_after_days', 'grace_days'], '30',
    help('De 1 à 365. Par défaut : 30.', 'From 1 to 365. Default: 30.')),
  col('contract_reference', 'Référence du contrat', 'Contract reference', 'text', false,
    ['reference', 'contrat', 'contract_reference', 'ref'], null,
    help('Unique ; par défaut, Quillmere en attribue une.', 'Unique; by default Quillmere assigns one.')),
  NOTES,
];

const historyColumns: readonly ImportColumn[] = [
  col('row_type', 'Type de ligne', 'Row type', 'enum', true, ['type', 'type_de_ligne', 'row_type', 'nature', 'operation'], 'Échéance', {
    options: historyRowTypeOptions,
    ...help(
      'Échéance (somme due), encaissement, ou solde d’ouverture (impayé à une date, en une ligne).',
      'Charge (amount due), payment, or opening balance (unpaid at a date, in one row).',
    ),
  }),
  PROPERTY_NAME,
  UNIT_LABEL,
  ...TENANT_IDENTIFIERS,
  col('date', 'Date', 'Date', 'date', true,
    ['date', 'date_d_echeance', 'due_date', 'date_de_reception', 'received_on', 'echeance'], '05/07/2026',
    help(
      'Échéance pour une échéance ; réception pour un encaissement ; date du solde pour un solde d’ouverture.',
      'Due date for a charge; date received for a payment; balance date for an opening balance.',
    )),
  col('category', 'Catégorie', 'Category', 'enum', false, ['categorie', 'category', 'nature_de_la_charge'], 'Loyer',
    { options: chargeCategoryOptions, ...help('Pour une échéance. Par défaut : loyer.', 'For a charge. Default: rent.') }),
  col('description', 'Libellé', 'Description', 'text', false, ['libelle', 'description', 'designation', 'objet'], 'Loyer juillet 2026'),
  col('amount', 'Montant', 'Amount', 'amount', true, ['montant', 'amount', 'somme', 'total'], '150000'),
  col('period_start', 'Début de période', 'Period start', 'date', false,
    ['periode_debut', 'debut_de_periode', 'period_start', 'du'], '01/07/2026',
    help('Loyers : par défaut, le mois de la date.', 'Rent: defaults to the month of the date.')),
  col('period_end', 'Fin de période', 'Period end', 'date', false, ['periode_fin', 'fin_de_periode', 'period_end', 'au'], '31/07/2026'),
  col('method', 'Moyen de paiement', 'Payment method', 'enum', false,
    ['moyen', 'moyen_de_paiement', 'method', 'mode', 'mode_de_paiement'], 'Mobile money',
    { options: paymentMethodOptions, ...help('Pour un encaissement. Par défaut : espèces.', 'For a payment. Default: cash.') }),
  col('reference', 'Référence externe', 'External reference', 'text', false,
    ['reference', 'ref', 'transaction', 'numero_de_transaction'], null),
  col('receipt_number', 'N° de reçu d’origine', 'Original receipt number', 'text', false,
    ['recu', 'n_de_recu', 'receipt', 'receipt_number', 'numero_de_recu'], null,
    help('Conservé dans les notes ; Quillmere attribue sa propre numérotation.', 'Kept in the notes; Quillmere assigns its own numbering.')),
  NOTES,
];

const expenseColumns: readonly ImportColumn[] = [
  PROPERTY_NAME,
  UNIT_LABEL,
  col('date', 'Date de la dépense', 'Expense date', 'date', true, ['date', 'date_de_la_depense', 'incurred_on', 'date_d_engagement'], '10/09/2026'),
  col('category', 'Catégorie', 'Category', 'enum', true, ['categorie', 'category', 'nature', 'poste'], 'Entretien et réparations',
    { options: expenseCategoryOptions }),
  col('description', 'Libellé', 'Description', 'text', true, ['libelle', 'description', 'designation', 'objet'], 'Réparation de la pompe'),
  col('vendor', 'Fournisseur', 'Vendor', 'text', false, ['fournisseur', 'vendor', 'prestataire', 'beneficiaire'], null),
  col('amount', 'Montant', 'Amount', 'amount', true, ['montant', 'amount', 'somme', 'total', 'ttc'], '45000'),
  col('paid_with', 'Moyen de règlement', 'Paid with', 'enum', false,
    ['moyen', 'moyen_de_reglement', 'paid_with', 'mode_de_paiement', 'reglement'], 'Espèces', {
      options: paymentMethodOptions,
      ...help('Renseigné : dépense réglée le jour même. Vide : dépense à payer.', 'When filled: paid on the same day. Empty: payable.'),
    }),
  col('reference', 'Référence', 'Reference', 'text', false, ['reference', 'ref', 'facture', 'n_de_facture'], null),
];

const columnsByEntity: Readonly<Record<ImportEntity, readonly ImportColumn[]>> = {
  owners: ownerColumns,
  properties: propertyColumns,
  tenants: tenantColumns,
  leases: leaseColumns,
  history: historyColumns,
  expenses: expenseColumns,
};

/** True when the column must be filled under the profile. */
export function isRequired(column: ImportColumn, manager: boolean): boolean {
  return column.required && (!column.managerOnly || manager);
}

/** The entity's columns in their order, without the manager's own columns under other profiles. */
export function columnsFor(entity: ImportEntity, manager: boolean): readonly ImportColumn[] {
  return columnsByEntity[entity].filter((column) => manager || !column.managerOnly);
}
