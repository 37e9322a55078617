// Error strings to messages. A failed command answers one error string; the
// interface's own libraries throw short codes. These functions turn either
// into what the user reads, in French or English, and find the form field an
// error belongs to. They keep no state and never fail: a string that no rule
// recognises is shown as it came.

import { formatDate, hasTranslation, translate, type Language } from './i18n';

export interface MessageRow {
  readonly key: string;
  readonly fr: string;
  readonly en: string;
}

export interface ErrorDescription {
  readonly message: string;
  readonly detail: string | null;
}

export interface FieldError {
  readonly code: string;
  readonly field: string;
  readonly extra: string | null;
}

export interface DescribeOptions {
  /** Never put the field label in front of the message. */
  readonly bare?: boolean;
}

const row = (key: string, fr: string, en: string): MessageRow => ({ key, fr, en });

/** Error strings of the core matched whole. */
export const codeMessages: readonly MessageRow[] = [
  row(
    'CONFLICT:UNIT_LABEL',
    'Une unité portant ce libellé existe déjà dans ce bien. Choisissez un autre libellé, ou modifiez l’unité existante.',
    'A unit with this label already exists in this property. Pick another label, or edit the existing unit.',
  ),
  row(
    'CONFLICT:ACTIVE_LEASE',
    'Cette unité a déjà un bail actif. Clôturez-le avant d’en créer un nouveau.',
    'This unit already has an active lease. End it before creating a new one.',
  ),
  row('CONFLICT:TENANT_EMAIL', 'Un locataire utilise déjà cette adresse e-mail.', 'A tenant already uses this e-mail address.'),
  row('CONFLICT:TENANT_PHONE', 'Un locataire utilise déjà ce numéro de téléphone.', 'A tenant already uses this phone number.'),
  row(
    'CONFLICT:CHARGE_PERIOD',
    'Un loyer existe déjà pour ce bail et cette période.',
    'A rent charge already exists for this lease and period.',
  ),
  row('CONFLICT:LATE_FEE', 'Une pénalité a déjà été appliquée à ce loyer.', 'A late fee was already applied to this rent.'),
  row('CONFLICT:PAYMENT_DUPLICATE', 'Un encaissement identique existe déjà.', 'An identical receipt already exists.'),
  // The core gives this code both when a rate was replaced and when the save
  // was rolled back, so the message must not claim that anything was updated.
  row(
    'CONFLICT:FX_RATE',
    'Un taux existe déjà pour cette paire et cette date. Vérifiez la liste des taux avant de réessayer.',
    'A rate already exists for this pair and date. Check the list of rates before trying again.',
  ),
  row('CONFLICT:UNIQUE', 'Cette valeur existe déjà.', 'This value already exists.'),
  row(
    'INVALID:CHECK',
    'Une valeur saisie n’est pas acceptée (montant négatif, date incohérente ou choix hors liste).',
    'A value is not accepted (negative amount, inconsistent date or choice outside the list).',
  ),
  row('INVALID:REQUIRED', 'Un champ obligatoire est vide.', 'A required field is empty.'),
  row('INVALID:REFERENCE', 'L’élément référencé n’existe plus.', 'The referenced item no longer exists.'),
  row(
    'APPEND_ONLY',
    'L’historique comptable ne peut pas être modifié : enregistrez une contre-passation.',
    'The accounting history cannot be modified: record a reversal.',
  ),
  row('SQLITE', 'Erreur de base de données.', 'Database error.'),
  // A poisoned lock does not heal: only a restart clears it.
  row(
    'INTERNAL:lock',
    'Le noyau est bloqué après une erreur interne : redémarrez l’application.',
    'The core is stuck after an internal error: restart the application.',
  ),
  row(
    'LOCKED',
    'La base est verrouillée : saisissez votre mot de passe.',
    'The database is locked: enter your password.',
  ),
  row(
    'CONFLICT:RECEIPT_NUMBER',
    'Ce numéro de reçu est déjà attribué. Réessayez : un nouveau numéro sera pris.',
    'This receipt number is already taken. Try again: a new number will be used.',
  ),
];

/** Entities of "NOT_FOUND:" errors with their own message. */
export const notFoundMessages: readonly MessageRow[] = [
  row('organization', 'Configurez d’abord l’organisation.', 'Set up the organisation first.'),
  row('property', 'Bien introuvable ou archivé.', 'Property not found or archived.'),
  row('unit', 'Unité introuvable.', 'Unit not found.'),
  row('tenant', 'Locataire introuvable.', 'Tenant not found.'),
  row('lease', 'Bail introuvable.', 'Lease not found.'),
  row('payment', 'Encaissement introuvable.', 'Receipt not found.'),
  row(
    'owner',
    'Aucun propriétaire ne détient ce bien à la date du document. Complétez l’historique des propriétaires du bien dans l’écran Biens (« Changer de propriétaire »), puis recommencez.',
    'No owner holds this property on the document’s date. Complete the property’s ownership history in the Properties screen (“Change owner”), then try again.',
  ),
];

const NOT_FOUND_OTHER = { fr: 'Élément introuvable.', en: 'Item not found.' } as const;

/**
 * Codes of the shared validators of the interface (money, dates, payment
 * allocation, receipt models). Order matters: a string that starts with
 * several codes takes the first one here.
 */
export const validatorMessages: readonly MessageRow[] = [
  row(
    'INVALID_MONEY_AMOUNT',
    'Montant invalide. Exemple : 150000 ou 1 234,56.',
    'Invalid amount. Example: 150000 or 1,234.56.',
  ),
  row('TOO_MANY_DECIMALS', 'Trop de décimales pour cette devise.', 'Too many decimals for this currency.'),
  row('AMOUNT_OUT_OF_RANGE', 'Montant trop élevé.', 'Amount too large.'),
  row(
    'INVALID_CURRENCY_CODE',
    'Code devise invalide (trois lettres, ex. XOF).',
    'Invalid currency code (three letters, e.g. XOF).',
  ),
  row('INVALID_ISO_DATE', 'Date invalide.', 'Invalid date.'),
  row(
    'INVALID_PAYMENT_AMOUNT',
    'Le montant encaissé doit être supérieur à zéro.',
    'The amount received must be greater than zero.',
  ),
  row('INVALID_RENT_AMOUNT', 'Le loyer doit être supérieur à zéro.', 'Rent must be greater than zero.'),
  row(
    'LEASE_ENDS_BEFORE_START',
    'La date de fin du bail précède sa date de début.',
    'The lease end date is before its start date.',
  ),
  row(
    'ALLOCATIONS_MISMATCH',
    'Les affectations de cet encaissement ne correspondent pas à son montant : le reçu ne peut pas être établi.',
    'This payment’s allocations do not match its amount: the receipt cannot be issued.',
  ),
  row(
    'UNKNOWN_CHARGE',
    'Une échéance affectée est introuvable : rechargez l’écran.',
    'An allocated charge cannot be found: reload the screen.',
  ),
  row(
    'RENT_NOT_SETTLED',
    'La quittance ne peut être établie que lorsque le loyer de la période est intégralement réglé.',
    'The rent receipt can only be issued once the period’s rent is fully settled.',
  ),
  row(
    'SETTLEMENTS_MISMATCH',
    'Les paiements retrouvés ne couvrent pas exactement ce loyer : rechargez l’écran.',
    'The payments found do not exactly cover this rent: reload the screen.',
  ),
  row(
    'SETTLEMENTS_MISSING',
    'Aucun paiement affecté à ce loyer n’a été retrouvé.',
    'No payment allocated to this rent was found.',
  ),
  row(
    'PERIOD_MISSING',
    'Cette échéance n’a pas de période : la quittance ne s’applique qu’aux loyers mensuels.',
    'This charge has no period: rent receipts only apply to monthly rent.',
  ),
  row('NOT_A_RENT_CHARGE', 'Une quittance ne s’établit que pour un loyer.', 'A rent receipt is only issued for rent.'),
  row('INVALID_DATE', 'Date invalide dans les données du document.', 'Invalid date in the document data.'),
  row('RECEIPT_NUMBER_MISSING', 'Cet encaissement n’a pas de numéro de reçu.', 'This payment has no receipt number.'),
  row('REVERSAL_MISSING', 'Contre-passation introuvable : rechargez l’écran.', 'Reversal not found: reload the screen.'),
  row('INVALID_ALLOCATION', 'Une affectation de cet encaissement est invalide.', 'An allocation of this payment is invalid.'),
  row('OVER_ALLOCATION', 'Une affectation dépasse le montant de l’échéance.', 'An allocation exceeds the charge amount.'),
  row('DUPLICATE_ALLOCATION', 'Une échéance est affectée deux fois.', 'A charge is allocated twice.'),
  // Further codes of the money and date library.
  row('INVALID_MINOR_AMOUNT', 'Montant invalide : nombre entier d’unités attendu.', 'Invalid amount: a whole number of units is expected.'),
  row('NON_FINITE_VALUE', 'Valeur numérique invalide.', 'Invalid numeric value.'),
  row(
    'INVALID_BASIS_POINTS',
    'Taux invalide : un pourcentage entre 0 et 10 000 % est attendu, au centième près.',
    'Invalid rate: a percentage between 0 and 10,000% is expected, to the hundredth.',
  ),
  row('INVALID_DAY_COUNT', 'Nombre de jours invalide.', 'Invalid number of days.'),
  row('INVALID_MONTH_COUNT', 'Nombre de mois invalide.', 'Invalid number of months.'),
  row('INVALID_MONTH_KEY', 'Mois invalide (format AAAA-MM attendu).', 'Invalid month (YYYY-MM expected).'),
  row(
    'INVALID_FISCAL_START',
    'Mois de début d’exercice invalide : choisissez un mois de 1 à 12.',
    'Invalid fiscal year start: choose a month from 1 to 12.',
  ),
  row('INVALID_RANGE', 'La date de fin précède la date de début.', 'The end date is before the start date.'),
  row(
    'INVALID_DUE_DAY',
    'Le jour d’échéance doit être compris entre 1 et 31.',
    'The due day must be between 1 and 31.',
  ),
  // Codes of the journal-entry builders and the statements of the domain library.
  row(
    'ALLOCATION_TOTAL_MISMATCH',
    'La somme des affectations et de l’avance ne correspond pas au montant encaissé : opération refusée.',
    'Allocations plus prepayment do not match the amount received: operation refused.',
  ),
  row(
    'INVALID_WITHHELD_AMOUNT',
    'La retenue doit être comprise entre zéro et le dépôt encaissé.',
    'The amount withheld must be between zero and the collected deposit.',
  ),
  row(
    'INVALID_TRANSFER_AMOUNT',
    'Le montant des dépôts à transférer doit être supérieur à zéro.',
    'The amount of deposits to transfer must be greater than zero.',
  ),
  row(
    'NOT_AN_EXPENSE_ENTRY',
    'Seule une écriture de dépense peut être contre-passée ici : rechargez l’écran.',
    'Only an expense entry can be reversed here: reload the screen.',
  ),
  row(
    'INVALID_LINE_AMOUNT',
    'Montant invalide sur une ligne d’écriture : opération refusée.',
    'Invalid amount on a journal line: operation refused.',
  ),
  row(
    'NEGATIVE_LINE_AMOUNT',
    'Une ligne d’écriture porte un montant négatif : opération refusée.',
    'A journal line has a negative amount: operation refused.',
  ),
  row(
    'LINE_MUST_BE_DEBIT_XOR_CREDIT',
    'Chaque ligne d’écriture porte soit un débit, soit un crédit : opération refusée.',
    'Each journal line carries either a debit or a credit: operation refused.',
  ),
  row(
    'UNBALANCED_ENTRY',
    'Écriture comptable déséquilibrée : opération refusée.',
    'Unbalanced journal entry: operation refused.',
  ),
  row('UNKNOWN_ACCOUNT_ROLE', 'Compte comptable inconnu : opération refusée.', 'Unknown account: operation refused.'),
  row(
    'MISSING_FX_RATE',
    'Un taux de change manque pour convertir les montants : ajoutez-le dans les paramètres (taux de change).',
    'An exchange rate is missing to convert the amounts: add it in the settings (exchange rates).',
  ),
  row(
    'INVALID_AGING_BOUNDS',
    'Tranches d’ancienneté invalides : des nombres de jours croissants sont attendus.',
    'Invalid aging buckets: increasing numbers of days are expected.',
  ),
  row(
    'AMBIGUOUS_AMOUNT',
    'Montant ambigu : un point ou une virgule seul suivi de trois chiffres peut séparer les milliers ou les décimales. Écrivez le montant sans séparateur ou avec des espaces (150 000).',
    'Ambiguous amount: a single point or comma followed by three digits may separate thousands or decimals. Write the amount without a separator or with spaces (150 000).',
  ),
  // Receipt builders.
  row(
    'LANDLORD_REQUIRED',
    'En gestion pour compte de tiers, le reçu doit nommer le bailleur : renseignez le propriétaire du bien.',
    'When managing for others, the receipt must name the landlord: set the property’s owner.',
  ),
  row('INVALID_SETTLEMENT', 'Un paiement affecté à ce loyer est invalide.', 'A payment allocated to this rent is invalid.'),
  row('INVALID_PREPAYMENT', 'L’avance de cet encaissement est invalide.', 'This payment’s prepayment is invalid.'),
];

/** Codes that describe one form field. */
export const fieldErrorCodes: readonly string[] = [
  'REQUIRED',
  'TOO_SHORT',
  'TOO_LONG',
  'MUST_BE_POSITIVE',
  'NEGATIVE',
  'OUT_OF_RANGE',
  'ENDS_BEFORE_START',
  'INVALID_DATE',
  'UNKNOWN_VALUE',
  'PHONE_FORMAT',
  'INVALID_NUMBER',
  'INVALID_TEXT',
];

/** Conflict codes of the core that name a form field. */
export const conflictFields: { readonly [code: string]: string } = {
  'CONFLICT:UNIT_LABEL': 'label',
  'CONFLICT:TENANT_EMAIL': 'email',
  'CONFLICT:TENANT_PHONE': 'phoneE164',
};

/**
 * Fragments of rule texts, in order: a rule text takes the message of the
 * first fragment it contains. Rule codes first, then phrases of the core's
 * English rule sentences.
 */
export const containedCodeMessages: readonly MessageRow[] = [
  row(
    'PROPERTY_HAS_HISTORY',
    'Ce bien possède des baux ou des opérations financières : il ne peut pas être supprimé. Archivez-le pour le masquer tout en conservant l’historique.',
    'This property has leases or financial history: it cannot be deleted. Archive it to hide it while keeping the history.',
  ),
  row(
    'UNIT_HAS_HISTORY',
    'Cette unité a des baux ou des opérations : elle ne peut pas être supprimée. Archivez-la pour la masquer.',
    'This unit has leases or transactions: it cannot be deleted. Archive it to hide it.',
  ),
  row(
    'LAST_UNIT',
    'Un bien garde au moins une unité : ajoutez-en une autre avant de retirer celle-ci.',
    'A property keeps at least one unit: add another one before removing this one.',
  ),
  row(
    'CURRENCY_LOCKED',
    'La devise ne peut plus changer : des opérations ont déjà été enregistrées dans cette devise.',
    'The currency can no longer change: transactions have already been recorded in it.',
  ),
  row('COUNTRY_UNKNOWN', 'Pays inconnu : choisissez-le dans la liste.', 'Unknown country: choose it from the list.'),
  row(
    'CITY_COUNTRY_MISMATCH',
    'Cette ville n’appartient pas au pays choisi : choisissez-la à nouveau.',
    'This city is not in the chosen country: choose it again.',
  ),
  row('TENANT_HAS_ACTIVE_LEASE', 'Ce locataire a un bail actif : clôturez-le d’abord.', 'This tenant has an active lease: end it first.'),
  row('LEASE_NOT_ACTIVE', 'Ce bail n’est pas actif : l’opération est refusée.', 'This lease is not active: the operation is refused.'),
  row('UNIT_NOT_IN_PROPERTY', 'Cette unité n’appartient pas au bien choisi.', 'This unit does not belong to the chosen property.'),
  row('LEASE_NOT_IN_PROPERTY', 'Ce bail ne porte pas sur le bien choisi.', 'This lease is not on the chosen property.'),
  row('LEASE_NOT_ON_UNIT', 'Ce bail ne porte pas sur l’unité choisie.', 'This lease is not on the chosen unit.'),
  row(
    'PAYMENT_IN_FUTURE',
    'La date d’encaissement ne peut pas être postérieure à aujourd’hui.',
    'The receipt date cannot be in the future.',
  ),
  row(
    'TYPE_CATEGORY_MISMATCH',
    'Ce type de bien ne correspond pas à la catégorie choisie.',
    'This property type does not match the chosen category.',
  ),
  row('PROPERTY_TYPE_UNKNOWN', 'Type de bien inconnu : choisissez-le dans la liste.', 'Unknown property type: choose it from the list.'),
  row(
    'UNIT_OCCUPIED',
    'Cette unité est occupée par un bail actif : clôturez-le d’abord.',
    'This unit is occupied by an active lease: end it first.',
  ),
  row('UNIT_UNAVAILABLE', 'Cette unité est indisponible à la location.', 'This unit is unavailable for letting.'),
  row(
    'STATUS_OCCUPIED_DERIVED',
    'Le statut « occupé » découle d’un bail actif : il ne se choisit pas à la main.',
    'The “occupied” status comes from an active lease: it cannot be set by hand.',
  ),
  row('UNIT_STATUS_UNKNOWN', 'Statut d’unité inconnu : choisissez-le dans la liste.', 'Unknown unit status: choose it from the list.'),
  row(
    'LEASE_HAS_HISTORY',
    'Ce bail a déjà des opérations : il ne peut plus être annulé, seulement clôturé.',
    'This lease already has transactions: it can no longer be cancelled, only ended.',
  ),
  row('LEASE_ALREADY_CANCELLED', 'Ce bail est déjà annulé.', 'This lease is already cancelled.'),
  row(
    'LEASE_REFERENCE_TAKEN',
    'Cette référence de bail est déjà utilisée : choisissez-en une autre.',
    'This lease reference is already in use: choose another one.',
  ),
  row(
    'LATE_FEE_RATE',
    'Le taux de pénalité doit être compris entre 0 et 100 %.',
    'The late fee rate must be between 0 and 100%.',
  ),
  row(
    'CHARGE_CANCELLATIONS_MISMATCH',
    'Les annulations d’échéances ne correspondent pas au bail : rechargez l’écran.',
    'The charge cancellations do not match the lease: reload the screen.',
  ),
  row(
    'DEPOSIT_LEASE_NOT_ENDED',
    'Le dépôt se règle une fois le bail clos.',
    'The deposit is settled once the lease has ended.',
  ),
  row(
    'DEPOSIT_NOTHING_TO_SETTLE',
    'Aucun dépôt encaissé ne reste à régler sur ce bail.',
    'No collected deposit remains to settle on this lease.',
  ),
  row(
    'DEPOSIT_METHOD_REQUIRED',
    'Indiquez le moyen de remboursement.',
    'Indicate the refund method.',
  ),
  row('DOCUMENT_PAYMENT_REQUIRED', 'Ce document demande un encaissement.', 'This document needs a payment.'),
  row('DOCUMENT_CHARGE_REQUIRED', 'Ce document demande une échéance.', 'This document needs a charge.'),
  row(
    'DOCUMENT_RECEIPT_NUMBER_MISSING',
    'Cet encaissement n’a pas de numéro de reçu : le document ne peut pas être établi.',
    'This payment has no receipt number: the document cannot be issued.',
  ),
  row(
    'DOCUMENT_NUMBER_MISMATCH',
    'Le numéro du document ne correspond pas à l’encaissement : rechargez l’écran.',
    'The document number does not match the payment: reload the screen.',
  ),
  row(
    'DOCUMENT_AMOUNT_MISMATCH',
    'Le montant du document ne correspond pas à l’encaissement : rechargez l’écran.',
    'The document amount does not match the payment: reload the screen.',
  ),
  row(
    'DOCUMENT_ALLOCATIONS_MISMATCH',
    'Les affectations du document ne correspondent pas à l’encaissement : rechargez l’écran.',
    'The document allocations do not match the payment: reload the screen.',
  ),
  row(
    'DOCUMENT_REVERSAL_MISMATCH',
    'La contre-passation du document ne correspond pas à l’encaissement : rechargez l’écran.',
    'The document reversal does not match the payment: reload the screen.',
  ),
  row('DOCUMENT_NOT_RENT', 'Une quittance ne s’établit que pour un loyer.', 'A rent receipt is only issued for rent.'),
  row(
    'DOCUMENT_RENT_NOT_SETTLED',
    'La quittance ne peut être établie que lorsque le loyer de la période est intégralement réglé.',
    'The rent receipt can only be issued once the period’s rent is fully settled.',
  ),
  row(
    'DOCUMENT_TARGET_NOT_PDF',
    'Le fichier doit porter l’extension .pdf.',
    'The file must have the .pdf extension.',
  ),
  row(
    'DOCUMENT_RENDER',
    'Le document PDF n’a pas pu être produit. Réessayez.',
    'The PDF document could not be produced. Try again.',
  ),
  row('DOCUMENT_KIND_UNKNOWN', 'Type de document inconnu.', 'Unknown document type.'),
  row('LOGO_TOO_LARGE', 'Le logo dépasse 2 Mo. Choisissez une image plus légère.', 'The logo exceeds 2 MB. Choose a lighter image.'),
  row(
    'LOGO_FORMAT',
    'Le logo doit être une image PNG ou JPEG valide (PNG indexé non pris en charge).',
    'The logo must be a valid PNG or JPEG image (indexed PNG not supported).',
  ),
  row('PAPER_SIZE_INVALID', 'Format papier inconnu : A4 ou lettre.', 'Unknown paper size: A4 or letter.'),
  row('WRONG_PASSWORD', 'Mot de passe incorrect.', 'Incorrect password.'),
  row(
    'PASSWORD_TOO_SHORT',
    'Le mot de passe doit compter au moins 10 caractères. Une phrase facile à retenir mais longue est idéale.',
    'The password must have at least 10 characters. A long but memorable passphrase is ideal.',
  ),
  row(
    'RECOVERY_CODE_INVALID',
    'Clé de récupération incorrecte. Vérifiez chaque groupe de 5 caractères (0 et non O, 1 et non I ou L).',
    'Incorrect recovery key. Check each 5-character group (0 not O, 1 not I or L).',
  ),
  row(
    'RECOVERY_CODE_UNAVAILABLE',
    'Aucune clé de récupération n’est définie pour cette base.',
    'No recovery key is defined for this database.',
  ),
  row('ALREADY_ENCRYPTED', 'La base est déjà chiffrée.', 'The database is already encrypted.'),
  row('NOT_ENCRYPTED', 'La base n’est pas chiffrée.', 'The database is not encrypted.'),
  row(
    'ENCRYPTION_NOT_ACKNOWLEDGED',
    'Confirmez avoir compris qu’un mot de passe perdu rend les données irrécupérables.',
    'Confirm that you understand a lost password makes the data unrecoverable.',
  ),
  row(
    'SIDECAR_CORRUPT',
    'Le fichier de sécurité (.security.json) de la base est illisible : restaurez-le depuis une sauvegarde.',
    'The database security file (.security.json) is unreadable: restore it from a backup.',
  ),
  row(
    'TEXT_TARGET_EXTENSION',
    'Le fichier doit porter l’extension .csv, .txt ou .tsv.',
    'The file must have the .csv, .txt or .tsv extension.',
  ),
  row(
    'UPDATE_ENDPOINT_NOT_HTTPS',
    'L’adresse du manifeste doit commencer par https://.',
    'The manifest address must start with https://.',
  ),
  row('UPDATE_ENDPOINT_INVALID', 'Adresse du manifeste invalide.', 'Invalid manifest address.'),
  row(
    'UPDATE_CHECK_FAILED',
    'La vérification a échoué (pas de connexion, site injoignable ou manifeste invalide). Vos données ne sont pas concernées.',
    'The check failed (no connection, site unreachable or invalid manifest). Your data is not affected.',
  ),
  row(
    'UPDATE_INSTALL_FAILED',
    'L’installation a échoué : la version actuelle reste en place. Vérifiez la connexion, puis réessayez ou téléchargez la nouvelle version depuis le site.',
    'Installation failed: the current version stays in place. Check the connection, then retry or download the new version from the website.',
  ),
  row(
    'UPDATE_NONE_PENDING',
    'Aucune mise à jour vérifiée n’est en attente : relancez la recherche.',
    'No verified update is pending: run the check again.',
  ),
  row('IMPORT_ENTITY_UNKNOWN', 'Type de données à importer inconnu.', 'Unknown kind of data to import.'),
  row('IMPORT_EMPTY', 'Le fichier ne contient aucune ligne à importer.', 'The file holds no row to import.'),
  row(
    'DRAFT_TOO_LARGE',
    'Le brouillon est trop volumineux pour être enregistré.',
    'The draft is too large to be saved.',
  ),
  row('DRAFT_PAYLOAD_INVALID', 'Le brouillon est illisible et n’a pas été enregistré.', 'The draft is unreadable and was not saved.'),
  row('DRAFT_KEY_INVALID', 'Identifiant de brouillon invalide.', 'Invalid draft identifier.'),
  row('DRAFT_NOT_FOUND', 'Brouillon introuvable.', 'Draft not found.'),
  row('IMAGE_KIND_UNKNOWN', 'Type d’image inconnu : logo, signature ou cachet.', 'Unknown image kind: logo, signature or stamp.'),
  row(
    'WRAP',
    'Le chiffrement de la clé de la base a échoué. Réessayez ; si cela persiste, restaurez une sauvegarde.',
    'Wrapping the database key failed. Try again; if it persists, restore a backup.',
  ),
  row('IMPORT_FILE_TOO_LARGE', 'Le fichier dépasse 25 Mo : découpez-le.', 'The file exceeds 25 MB: split it.'),
  row(
    'PHONE_FORMAT',
    'Le téléphone doit être au format international, par exemple +22997000000.',
    'The phone must be in international format, e.g. +22997000000.',
  ),
  row(
    'DUPLICATE_PAYMENT',
    'Un encaissement identique (même bien, montant, date et référence) existe déjà. S’il s’agit bien d’un second paiement, ajoutez une référence ou une note distincte.',
    'An identical receipt (same property, amount, date and reference) already exists. If this really is a second payment, add a distinct reference or note.',
  ),
  row('unit already has an active lease', 'Cette unité a déjà un bail actif.', 'This unit already has an active lease.'),
  row(
    'exceeds outstanding',
    'Une affectation dépasse le solde restant de l’échéance.',
    'An allocation exceeds the charge’s outstanding balance.',
  ),
  row(
    'must equal payment amount',
    'La somme des affectations et de l’avance doit égaler le montant encaissé.',
    'Allocations plus prepayment must equal the amount received.',
  ),
  row(
    'cannot archive a property with active leases',
    'Ce bien a des baux actifs : clôturez-les avant de l’archiver.',
    'This property has active leases: end them before archiving it.',
  ),
  row(
    'cannot cancel a charge that already received payments',
    'Cette échéance a déjà reçu des paiements : contre-passez-les avant de l’annuler.',
    'This charge has already received payments: reverse them before cancelling it.',
  ),
  row('charge already cancelled', 'Cette échéance est déjà annulée.', 'This charge is already cancelled.'),
  row(
    'only a confirmed payment can be reversed',
    'Seul un encaissement confirmé peut être contre-passé.',
    'Only a confirmed payment can be reversed.',
  ),
  row('lease is not active', 'Ce bail n’est pas actif.', 'This lease is not active.'),
  row(
    'due day must be between',
    'Le jour d’échéance doit être compris entre 1 et 31.',
    'The due day must be between 1 and 31.',
  ),
  row(
    'currency differs from property currency',
    'La devise diffère de celle du bien : saisissez le montant dans la devise du bien.',
    'The currency differs from the property’s: enter the amount in the property’s currency.',
  ),
  row(
    'unbalanced entry',
    'Écriture comptable déséquilibrée : opération refusée.',
    'Unbalanced journal entry: operation refused.',
  ),
  row('unknown account role', 'Compte comptable inconnu : opération refusée.', 'Unknown account: operation refused.'),
  row(
    'invalid currency code',
    'Code devise invalide (trois lettres, ex. XOF).',
    'Invalid currency code (three letters, e.g. XOF).',
  ),
  row(
    'unsupported accounting standard',
    'Référentiel comptable non pris en charge : choisissez SYSCOHADA, IFRS ou PCG.',
    'Unsupported accounting standard: choose SYSCOHADA, IFRS or PCG.',
  ),
  row(
    'TEXT_TARGET_NOT_FILE',
    'Ce chemin désigne un lien ou un dossier, pas un fichier : choisissez un autre nom de fichier.',
    'This path is a link or a folder, not a file: choose another file name.',
  ),
  row(
    'CURRENCY_NOT_ISO',
    'Cette devise ne fait pas partie de la liste ISO 4217.',
    'This currency is not in the ISO 4217 list.',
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
  row(
    'UNIT_REMOVAL_BREAKS_MULTI',
    'Un ensemble à plusieurs unités en garde au moins deux : ajoutez-en une avant de retirer celle-ci, ou restructurez le bien.',
    'A multi-unit property keeps at least two units: add one before removing this one, or restructure the property.',
  ),
  row(
    'UNIT_HAS_ACTIVE_LEASE',
    'Cette unité a un bail actif : clôturez-le avant de l’archiver.',
    'This unit has an active lease: end it before archiving the unit.',
  ),
  row(
    'OWNER_ARCHIVED',
    'Ce propriétaire est archivé : choisissez un propriétaire actif.',
    'This owner is archived: choose an active owner.',
  ),
  row(
    'PROPERTY_RESTRUCTURE_REQUIRED',
    'La catégorie d’un bien ne change pas ici : utilisez la restructuration.',
    'A property’s category is not changed here: use the restructuring.',
  ),
  row(
    'SINGLE_UNIT_TYPE_MISMATCH',
    'L’unité d’un bien unique doit être du type du bien.',
    'The unit of a single property must be of the property’s type.',
  ),
  row(
    'SINGLE_UNIT_TYPE',
    'Un bien unique a exactement une unité active : restructurez-le pour en avoir plusieurs.',
    'A single property has exactly one active unit: restructure it to have several.',
  ),
  row(
    'MULTI_UNIT_MIN_TWO',
    'Un ensemble à plusieurs unités doit en compter au moins deux actives.',
    'A multi-unit property must have at least two active units.',
  ),
  row(
    'UNIT_TYPE_NOT_ALLOWED',
    'Ce type d’unité n’est pas admis par le type du bien.',
    'This unit type is not allowed by the property type.',
  ),
  row(
    'charge entry currency mismatch',
    'L’écriture de l’échéance n’est pas dans la devise de l’échéance : opération refusée.',
    'The charge’s journal entry is not in the charge’s currency: operation refused.',
  ),
  row(
    'charge entry must record the full charge amount',
    'L’écriture de l’échéance doit enregistrer tout son montant au compte du locataire : opération refusée.',
    'The charge’s journal entry must record its full amount on the tenant’s account: operation refused.',
  ),
  row(
    'journal entry cash movement must equal the payment amount',
    'L’écriture du paiement doit encaisser tout le montant reçu : opération refusée.',
    'The payment’s journal entry must take in the whole amount received: operation refused.',
  ),
  row(
    'journal entry currency differs from payment currency',
    'L’écriture du paiement n’est pas dans la devise du paiement : opération refusée.',
    'The payment’s journal entry is not in the payment’s currency: operation refused.',
  ),
  row(
    'reversal entry must return the full payment amount',
    'La contre-passation doit restituer tout le montant du paiement : opération refusée.',
    'The reversal must return the payment’s full amount: operation refused.',
  ),
  row(
    'journal entry expense debit must equal the expense amount',
    'L’écriture de la dépense doit porter tout son montant en charge : opération refusée.',
    'The expense’s journal entry must record its full amount as an expense: operation refused.',
  ),
  row('allocation must be positive', 'Chaque affectation doit être supérieure à zéro.', 'Each allocation must be greater than zero.'),
  row(
    'duplicate allocation for the same charge',
    'La même échéance est affectée deux fois.',
    'The same charge is allocated twice.',
  ),
  row('is not payable', 'Cette échéance ne peut plus recevoir de paiement.', 'This charge can no longer receive payments.'),
  row(
    'payment tenant differs from lease tenant',
    'Le locataire du paiement n’est pas celui du bail.',
    'The payment’s tenant is not the lease’s tenant.',
  ),
  row(
    'journal entry receivable credit must equal the allocated amount',
    'L’écriture du paiement doit créditer le compte du locataire du montant affecté : opération refusée.',
    'The payment’s journal entry must credit the tenant’s account with the allocated amount: operation refused.',
  ),
  row(
    'journal entry prepayment credit must equal the prepayment',
    'L’écriture du paiement doit créditer l’avance du montant non affecté : opération refusée.',
    'The payment’s journal entry must credit the prepayment with the unallocated amount: operation refused.',
  ),
  row(
    'reversal entry currency differs from payment currency',
    'L’écriture de contre-passation n’est pas dans la devise du paiement : opération refusée.',
    'The reversal entry is not in the payment’s currency: operation refused.',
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
  row(
    'cancellation entry currency mismatch',
    'L’écriture d’annulation n’est pas dans la devise de l’échéance : opération refusée.',
    'The cancellation entry is not in the charge’s currency: operation refused.',
  ),
  row(
    'cancellation entry must release the full charge amount',
    'L’écriture d’annulation doit solder tout le montant de l’échéance : opération refusée.',
    'The cancellation entry must release the charge’s full amount: operation refused.',
  ),
  row(
    'would be overpaid',
    'Le montant affecté dépasse le montant de l’échéance : opération refusée.',
    'The amount allocated exceeds the charge’s amount: operation refused.',
  ),
  row(
    'DATABASE_MISSING',
    'Le fichier de la base chiffrée est introuvable à côté de son fichier de sécurité : restaurez une sauvegarde.',
    'The encrypted database file is missing beside its security file: restore a backup.',
  ),
  row(
    'BACKUP_TARGET_INVALID',
    'Choisissez le dossier de sauvegarde avec le sélecteur de dossier.',
    'Choose the backup folder with the folder picker.',
  ),
  row(
    'IMPORT_WORKBOOK_TOO_LARGE',
    'Ce classeur contient trop de cellules pour être importé en une fois : découpez-le en plusieurs fichiers, par exemple une feuille ou quelques milliers de lignes par fichier.',
    'This workbook holds too many cells to be imported at once: split it into several files, for example one sheet or a few thousand rows per file.',
  ),
  row(
    'BACKUP_IS_CURRENT_DATABASE',
    'Ce fichier est la base ouverte elle-même : choisissez une sauvegarde.',
    'This file is the open database itself: choose a backup.',
  ),
  row(
    'PATH_NOT_ABSOLUTE',
    'Choisissez le fichier avec le sélecteur de fichiers (chemin complet).',
    'Choose the file with the file picker (full path).',
  ),
  row(
    'TARGET_NOT_FILE',
    'Ce chemin désigne un lien, un dossier ou un périphérique, pas un fichier : choisissez un autre nom de fichier.',
    'This path is a link, a folder or a device, not a file: choose another file name.',
  ),
  row(
    'TARGET_PROTECTED',
    'Ce fichier appartient à la base de données ou à ses sauvegardes : choisissez un autre nom ou un autre dossier.',
    'This file belongs to the database or its backups: choose another name or folder.',
  ),
  row(
    'SOURCE_NOT_FILE',
    'Ce chemin ne désigne pas un fichier ordinaire : choisissez un fichier.',
    'This path is not a regular file: choose a file.',
  ),
];

/**
 * File and system failures ("IO:" and the system's own words), matched by a piece of the system's
 * text without regard to case; the first row that matches gives the sentence.
 */
export const platformMessages: readonly MessageRow[] = [
  row(
    'no application is registered',
    'Aucune application n’est associée à ce type de fichier : ouvrez-le depuis le gestionnaire de fichiers.',
    'No application is set to open this type of file: open it from the file manager.',
  ),
  row('no such file', 'Fichier ou dossier introuvable : il a peut-être été déplacé ou supprimé.', 'File or folder not found: it may have been moved or deleted.'),
  row('cannot find', 'Fichier ou dossier introuvable : il a peut-être été déplacé ou supprimé.', 'File or folder not found: it may have been moved or deleted.'),
  row('not found', 'Fichier ou dossier introuvable : il a peut-être été déplacé ou supprimé.', 'File or folder not found: it may have been moved or deleted.'),
  row('permission denied', 'Accès refusé à ce fichier ou dossier : choisissez un autre emplacement.', 'Access to this file or folder was refused: choose another place.'),
  row('access is denied', 'Accès refusé à ce fichier ou dossier : choisissez un autre emplacement.', 'Access to this file or folder was refused: choose another place.'),
  row('read-only file system', 'Cet emplacement est en lecture seule : choisissez un autre emplacement.', 'This place is read-only: choose another place.'),
  row('no space left', 'Le disque est plein : libérez de la place puis réessayez.', 'The disk is full: free some space and try again.'),
  row('disk full', 'Le disque est plein : libérez de la place puis réessayez.', 'The disk is full: free some space and try again.'),
  row('file exists', 'Un fichier de ce nom existe déjà à cet emplacement.', 'A file of that name already exists in this place.'),
  row('is a directory', 'Ce chemin désigne un dossier, pas un fichier.', 'This path is a folder, not a file.'),
  row('being used by another process', 'Le fichier est ouvert dans un autre programme : fermez-le puis réessayez.', 'The file is open in another program: close it and try again.'),
];

/** The sentence of a file or system failure whose text no row of `platformMessages` knows. */
const PLATFORM_OTHER = {
  fr: 'L’opération sur le fichier a échoué. Vérifiez l’emplacement choisi puis réessayez.',
  en: 'The file operation failed. Check the chosen place and try again.',
} as const;

/** An answer of the core that could not be encoded or read. */
const JSON_FAILURE = {
  fr: 'Le noyau a renvoyé une réponse illisible : réessayez, et redémarrez l’application si cela se répète.',
  en: 'The core sent an unreadable answer: try again, and restart the application if it happens again.',
} as const;

function textOf(r: MessageRow, language: Language | string): string {
  return language === 'en' ? r.en : r.fr;
}

function findRow(table: readonly MessageRow[], key: string): MessageRow | undefined {
  return table.find((r) => r.key === key);
}

const FIELD_HEAD = /^(?:INVARIANT|INVALID):\s?([A-Z_]+):([a-z][A-Za-z0-9]*)$/;
const ISO_DATE_SHAPE = /^\d{4}-\d{2}-\d{2}$/;
const INVALID_WITH_COLUMN = /^(INVALID:[A-Z]+):./;
const IMPORT_ROW_PREFIX = 'INVARIANT:IMPORT_ROW:';
const PERIOD_CLOSED_PREFIX = 'INVARIANT:PERIOD_CLOSED:';
const UPDATE_FAILURES = ['UPDATE_CHECK_FAILED', 'UPDATE_INSTALL_FAILED'];
const ROW_ERROR_PREFIXES = ['NOT_FOUND', 'CONFLICT', 'INVALID', 'APPEND_ONLY', 'SQLITE', 'IO'];

/** The form field an error string names, or null. */
export function parseFieldError(error: string): FieldError | null {
  const pieces = String(error).trim().split('|');
  const head = pieces[0]!.trim();
  const rest = pieces.slice(1);
  if (Object.prototype.hasOwnProperty.call(conflictFields, head)) {
    return { code: head, field: conflictFields[head]!, extra: null };
  }
  const m = FIELD_HEAD.exec(head);
  if (!m) return null;
  return { code: m[1]!, field: m[2]!, extra: rest.length > 0 ? rest.join('|') : null };
}

/** The message of an error string without any field label. */
export function errorMessage(error: string, language: Language | string): string {
  return describeError(error, language, { bare: true }).message;
}

/** The message (in the language) and the technical detail of an error string. */
export function describeError(
  error: string,
  language: Language | string,
  options: DescribeOptions = {},
): ErrorDescription {
  const lang = language === 'en' ? 'en' : 'fr';
  const s = String(error).trim();
  const f = parseFieldError(s);
  const bare = options.bare === true;

  // 1. A field error with its field's label in front.
  if (f && !bare && (fieldErrorCodes.includes(f.code) || s.startsWith('INVALID:'))) {
    const inner = describeError(s, lang, { bare: true }).message;
    const labelKey = 'field.' + f.field;
    const message = hasTranslation(labelKey)
      ? translate(lang, 'form.fieldError', { field: translate(lang, labelKey), message: inner })
      : inner;
    return { message, detail: s };
  }
  if (f) {
    // 2. Field code.
    if (fieldErrorCodes.includes(f.code)) {
      const specific = `error.${f.code}.${f.field}`;
      const key = hasTranslation(specific) ? specific : `error.${f.code}`;
      return { message: translate(lang, key, { min: f.extra ?? '' }), detail: s };
    }
    // 3. Validator code put on a field.
    const validator = findRow(validatorMessages, f.code);
    if (validator) return { message: textOf(validator, lang), detail: null };
    // 4. Rule code carrying a value.
    if (f.extra !== null && hasTranslation(`error.${f.code}.detail`)) {
      const value = f.extra.split('|')[0]!;
      const shown = ISO_DATE_SHAPE.test(value) ? formatDate(lang, value) : value;
      return { message: translate(lang, `error.${f.code}.detail`, { detail: shown }), detail: s };
    }
  }

  // 5. A row of a spreadsheet import.
  if (s.startsWith(IMPORT_ROW_PREFIX)) {
    const after = s.slice(IMPORT_ROW_PREFIX.length);
    const bar = after.indexOf('|');
    const line = bar < 0 ? after : after.slice(0, bar);
    let rowError = bar < 0 ? '' : after.slice(bar + 1);
    if (!ROW_ERROR_PREFIXES.some((p) => rowError.startsWith(p))) rowError = 'INVARIANT:' + rowError;
    const inner = describeError(rowError, lang).message;
    const message =
      lang === 'en'
        ? `Import cancelled (nothing was saved). Line ${line}: ${inner}`
        : `Import annulé (rien n’a été enregistré). Ligne ${line} : ${inner}`;
    return { message, detail: s };
  }

  const pieces = s.split('|');
  const head = pieces[0]!;
  const tailPieces = pieces.slice(1);
  const tail = tailPieces.length > 0 ? tailPieces.join('|') : null;

  // 6. A closed accounting period of an owner.
  if (head.startsWith(PERIOD_CLOSED_PREFIX)) {
    const start = head.slice(PERIOD_CLOSED_PREFIX.length);
    const end = tailPieces[0] ?? '';
    const owner = tailPieces[1] ?? '';
    return {
      message: translate(lang, 'error.PERIOD_CLOSED', {
        owner,
        start: formatDate(lang, start),
        end: formatDate(lang, end),
      }),
      detail: s,
    };
  }

  // 7. Not found.
  if (head.startsWith('NOT_FOUND:')) {
    const after = head.slice('NOT_FOUND:'.length);
    const space = after.indexOf(' ');
    const entity = space < 0 ? after : after.slice(0, space);
    const r = findRow(notFoundMessages, entity);
    return { message: r ? textOf(r, lang) : NOT_FOUND_OTHER[lang], detail: head };
  }

  // 8. A rule of the core.
  if (head.startsWith('INVARIANT:')) {
    const r = head.slice('INVARIANT:'.length).trim();
    if (r.startsWith('DEPOSIT_TOTAL_MISMATCH:')) {
      return {
        message:
          lang === 'en'
            ? 'Refund plus withholding must equal exactly the remaining collected deposit.'
            : 'Remboursement + retenue doivent égaler exactement le dépôt encaissé restant.',
        detail: r,
      };
    }
    if (r.startsWith('LEASE_OVERLAP:')) {
      const date = formatDate(lang, r.slice('LEASE_OVERLAP:'.length));
      const message =
        lang === 'en'
          ? `Another lease already covers this unit until ${date}. Choose a later start date, or cancel the previous lease if it was created by mistake.`
          : `Un autre bail couvre déjà cette unité jusqu’au ${date}. Choisissez une date de début postérieure, ou annulez le bail précédent s’il a été créé par erreur.`;
      return { message, detail: r };
    }
    const colon = r.indexOf(':');
    const code = colon < 0 ? r : r.slice(0, colon);
    const value = colon < 0 ? '' : r.slice(colon + 1);
    if (value !== '' && hasTranslation(`error.${code}.detail`)) {
      return { message: translate(lang, `error.${code}.detail`, { detail: value }), detail: r };
    }
    if (hasTranslation(`error.${code}`)) {
      return { message: translate(lang, `error.${code}`), detail: r };
    }
    const contained = containedCodeMessages.find((row) => r.includes(row.key));
    const message = contained ? textOf(contained, lang) : r;
    // A failed update check or installation: the updater's own words as the detail line.
    if (tail !== null && UPDATE_FAILURES.includes(r)) return { message, detail: tail };
    return { message, detail: r };
  }

  // 9. A file or system failure, and an answer that could not be encoded: a sentence, with the
  // system's own words as the detail.
  if (head.startsWith('IO:')) {
    const said = s.slice('IO:'.length).toLowerCase();
    const known = platformMessages.find((r) => said.includes(r.key));
    return { message: known ? textOf(known, lang) : PLATFORM_OTHER[lang], detail: s };
  }
  if (head === 'INTERNAL:json' || head.startsWith('INTERNAL:json ')) {
    return { message: JSON_FAILURE[lang], detail: s };
  }

  // 10. An error string matched whole (a database error possibly with its column).
  let whole = findRow(codeMessages, head);
  if (!whole) {
    const m = INVALID_WITH_COLUMN.exec(head);
    if (m) whole = findRow(codeMessages, m[1]!);
  }
  if (whole) return { message: textOf(whole, lang), detail: tail };

  // 11. A validator code alone.
  const exact = findRow(validatorMessages, head);
  if (exact) return { message: textOf(exact, lang), detail: null };

  // 12. A text that starts with a validator code.
  const prefixed = validatorMessages.find((r) => head.startsWith(r.key));
  if (prefixed) return { message: textOf(prefixed, lang), detail: head };

  // 13. Currencies that differ.
  if (head.startsWith('CURRENCY_MISMATCH')) {
    return {
      message: lang === 'en' ? 'Different currencies: operation refused.' : 'Devises différentes : opération refusée.',
      detail: head,
    };
  }

  // 14. Anything else, as it came.
  return { message: s, detail: null };
}
