// The texts of the issues raised by the row checks (matching, duplicates, groups, leases,
// history and expenses), French and English.

export const rowIssueTexts: Readonly<Record<string, { fr: string; en: string }>> = {
  COLUMN_MISSING: {
    fr: 'Colonne obligatoire absente du fichier : faites-la correspondre à l’étape Colonnes.',
    en: 'Required column missing from the file: map it in the Columns step.',
  },
  TOO_SHORT: { fr: 'Trop court', en: 'Too short' },
  TOO_LONG: { fr: 'Trop long', en: 'Too long' },
  OUT_OF_RANGE: { fr: 'Hors des limites permises', en: 'Outside the permitted range' },
  MUST_BE_POSITIVE: { fr: 'Le montant doit être supérieur à zéro.', en: 'The amount must be greater than zero.' },
  NEGATIVE: { fr: 'La valeur ne peut pas être négative.', en: 'The value cannot be negative.' },
  DUPLICATE_IN_FILE: { fr: 'Ligne en double dans le fichier.', en: 'Duplicate row in the file.' },
  EXAMPLE_ROW: { fr: 'Ligne d’exemple du modèle : ignorée.', en: 'Example row from the template: skipped.' },
  OWNER_REQUIRES_MANAGER: {
    fr: 'L’import des propriétaires est réservé au profil gestionnaire.',
    en: 'Importing owners requires the manager profile.',
  },
  OWNER_EXISTS: { fr: 'Ce propriétaire existe déjà : ligne ignorée.', en: 'This owner already exists: row skipped.' },
  OWNER_NOT_FOUND: {
    fr: 'Propriétaire introuvable : importez d’abord les propriétaires, ou écrivez son nom comme dans l’écran Propriétaires.',
    en: 'Owner not found: import owners first, or write the name as in the Owners screen.',
  },
  OWNER_AMBIGUOUS: {
    fr: 'Plusieurs propriétaires portent ce nom : indiquez son e-mail.',
    en: 'Several owners have this name: give their e-mail.',
  },
  OWNER_MISMATCH: { fr: 'Ce bien appartient à un autre propriétaire.', en: 'This property belongs to another owner.' },
  PROPERTY_EXISTS: { fr: 'Ce bien existe déjà : ligne ignorée.', en: 'This property already exists: row skipped.' },
  PROPERTY_ARCHIVED: {
    fr: 'Un bien archivé porte ce nom : restaurez-le dans l’écran Biens, ou donnez un autre nom.',
    en: 'An archived property has this name: restore it in the Properties screen, or use another name.',
  },
  UNIT_EXISTS: {
    fr: 'Cette unité existe déjà dans le bien : ligne ignorée.',
    en: 'This unit already exists in the property: row skipped.',
  },
  UNIT_ARCHIVED: { fr: 'Cette unité est archivée.', en: 'This unit is archived.' },
  UNIT_ADDED: { fr: 'Unité ajoutée au bien existant.', en: 'Unit added to the existing property.' },
  UNIT_TYPE_NOT_ALLOWED: {
    fr: 'Ce type d’unité n’est pas admis pour ce type de bien.',
    en: 'This unit type is not allowed for this property type.',
  },
  MULTI_TYPE_MISMATCH: {
    fr: 'Plusieurs unités, mais le type de bien est un bien unique : choisissez un type d’ensemble (immeuble, maison locative…).',
    en: 'Several units, but the property type is a single property: choose a multi-unit type (building, rental house…).',
  },
  MULTI_UNIT_LABEL_REQUIRED: {
    fr: 'Un ensemble exige un libellé d’unité sur chaque ligne.',
    en: 'A multi-unit property needs a unit label on every row.',
  },
  MULTI_UNIT_MIN_TWO: {
    fr: 'Un ensemble compte au moins deux unités : ajoutez une ligne d’unité, ou choisissez un type de bien unique.',
    en: 'A multi-unit property has at least two units: add a unit row, or choose a single property type.',
  },
  GROUP_HAS_ERRORS: {
    fr: 'Une autre ligne de ce bien est en erreur : le bien n’est créé que si toutes ses lignes sont valides.',
    en: 'Another row of this property is in error: the property is created only if all its rows are valid.',
  },
  PROPERTY_FIELD_CONFLICT: {
    fr: 'Valeur différente de la première ligne de ce bien.',
    en: 'Different from the first row of this property.',
  },
  TENANT_EXISTS: {
    fr: 'Ce locataire existe déjà (même e-mail ou téléphone) : ligne ignorée.',
    en: 'This tenant already exists (same e-mail or phone): row skipped.',
  },
  TENANT_EXISTS_NAME: {
    fr: 'Un locataire de même nom existe, et aucun e-mail ni téléphone ne les distingue : ligne ignorée. Ajoutez un e-mail ou un téléphone pour créer un homonyme.',
    en: 'A tenant with the same name exists and no e-mail or phone tells them apart: row skipped. Add an e-mail or phone to create a namesake.',
  },
  HOMONYM_CREATED: {
    fr: 'Un locataire de même nom existe : créé séparément, son e-mail ou son téléphone diffère.',
    en: 'A tenant with the same name exists: created separately, their e-mail or phone differs.',
  },
  ID_TYPE_REQUIRED: { fr: 'Le numéro de pièce exige le type de pièce.', en: 'The document number requires the document type.' },
  PERIOD_CLOSED: {
    fr: 'Période arrêtée pour ce propriétaire : datez l’opération après l’arrêté, ou annulez-le',
    en: 'Period closed for this owner: date the operation after the closing, or cancel it',
  },
  PROPERTY_NOT_FOUND: { fr: 'Bien introuvable : importez d’abord les biens.', en: 'Property not found: import properties first.' },
  PROPERTY_ARCHIVED_NO_ENTRY: {
    fr: 'Ce bien est archivé : aucune opération ne peut y être enregistrée.',
    en: 'This property is archived: no operation can be recorded on it.',
  },
  UNIT_NOT_FOUND: { fr: 'Unité introuvable dans ce bien.', en: 'Unit not found in this property.' },
  UNIT_AMBIGUOUS: { fr: 'Ce bien a plusieurs unités : indiquez laquelle.', en: 'This property has several units: specify which one.' },
  TENANT_NOT_FOUND: { fr: 'Locataire introuvable : importez d’abord les locataires.', en: 'Tenant not found: import tenants first.' },
  TENANT_AMBIGUOUS: {
    fr: 'Plusieurs locataires portent ce nom : indiquez son e-mail ou son téléphone.',
    en: 'Several tenants have this name: give their e-mail or phone.',
  },
  TENANT_IDENTIFIER_REQUIRED: {
    fr: 'Indiquez l’e-mail, le téléphone ou le nom et le prénom du locataire.',
    en: 'Give the tenant’s e-mail, phone, or last and first name.',
  },
  UNIT_HAS_ACTIVE_LEASE: { fr: 'Cette unité a déjà un bail en cours.', en: 'This unit already has a current lease.' },
  LEASE_OVERLAP: {
    fr: 'Un autre bail couvre déjà cette unité sur cette période.',
    en: 'Another lease already covers this unit over this period.',
  },
  UNIT_UNAVAILABLE: { fr: 'Cette unité est marquée indisponible.', en: 'This unit is marked unavailable.' },
  LEASE_EXISTS: {
    fr: 'Ce bail existe déjà (même unité, même locataire, même début) : ligne ignorée.',
    en: 'This lease already exists (same unit, tenant and start): row skipped.',
  },
  LEASE_REFERENCE_TAKEN: { fr: 'Cette référence de contrat est déjà prise.', en: 'This contract reference is already taken.' },
  LEASE_IMPORTED_ENDED: { fr: 'Fin passée : bail importé comme terminé.', en: 'End date in the past: lease imported as ended.' },
  DEPOSIT_DATE_WITHOUT_AMOUNT: {
    fr: 'Date d’encaissement du dépôt sans montant de dépôt.',
    en: 'Deposit receipt date without a deposit amount.',
  },
  DEPOSIT_NOT_RECEIVED: {
    fr: 'Dépôt sans date d’encaissement : il sera dû dès le début du bail. S’il a déjà été versé, renseignez « Dépôt encaissé le ».',
    en: 'Deposit without a receipt date: it will be due from the lease start. If it was already paid, fill in “Deposit received on”.',
  },
  DEPOSIT_EXISTS: {
    fr: 'Le bail porte déjà ce dépôt de garantie (importé avec le bail) : ligne ignorée.',
    en: 'The lease already carries this security deposit (imported with the lease): row skipped.',
  },
  LEASE_NOT_FOUND: {
    fr: 'Aucun bail ne couvre cette date sur cette unité (pour ce locataire).',
    en: 'No lease covers this date on this unit (for this tenant).',
  },
  RENT_NEEDS_LEASE: {
    fr: 'Un loyer doit être rattaché à un bail en cours à sa date.',
    en: 'Rent must be attached to a lease running on its date.',
  },
  CHARGE_EXISTS: { fr: 'Cette échéance existe déjà : ligne ignorée.', en: 'This charge already exists: row skipped.' },
  CHARGE_PERIOD_TAKEN: {
    fr: 'Une échéance de même catégorie existe déjà pour cette période sur ce bail : ligne ignorée.',
    en: 'A charge of the same category already exists for this period on this lease: row skipped.',
  },
  PAYMENT_EXISTS: {
    fr: 'Ce paiement existe déjà (même unité, montant, date et référence) : ligne ignorée.',
    en: 'This payment already exists (same unit, amount, date and reference): row skipped.',
  },
  PAYMENT_IN_FUTURE: {
    fr: 'La date de réception ne peut pas être postérieure à aujourd’hui.',
    en: 'The date received cannot be in the future.',
  },
  EXPENSE_PAID_IN_FUTURE: {
    fr: 'Une dépense réglée ne peut pas être datée après aujourd’hui : laissez « Moyen de règlement » vide pour une dépense à venir.',
    en: 'A paid expense cannot be dated after today: leave “Paid with” empty for an expense still to come.',
  },
  PREPAYMENT: {
    fr: 'Part sans échéance exigible à cette date (échue ou du même mois) : conservée en avance locataire',
    en: 'Part with no charge payable on that date (past due or in the same month): kept as tenant prepayment',
  },
  OPENING_BALANCE_NEGATIVE: {
    fr: 'Un solde d’ouverture négatif (avance du locataire) se saisit comme un encaissement.',
    en: 'A negative opening balance (tenant credit) is entered as a payment.',
  },
  EXPENSE_EXISTS: {
    fr: 'Cette dépense existe déjà (même bien, date, montant et libellé) : ligne ignorée.',
    en: 'This expense already exists (same property, date, amount and description): row skipped.',
  },
  ENDS_BEFORE_START: { fr: 'La date de fin précède la date de début.', en: 'The end date is before the start date.' },
};
