// The messages of the error strings that belong to no one area: the core's generic codes matched
// whole, the entities of "NOT_FOUND:", the codes of the shared validators and the file and
// system failures. The error mapper is lib/errors.ts.

import { row, type MessageRow } from './types';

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

export const NOT_FOUND_OTHER = { fr: 'Élément introuvable.', en: 'Item not found.' } as const;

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
export const PLATFORM_OTHER = {
  fr: 'L’opération sur le fichier a échoué. Vérifiez l’emplacement choisi puis réessayez.',
  en: 'The file operation failed. Check the chosen place and try again.',
} as const;

/** An answer of the core that could not be encoded or read. */
export const JSON_FAILURE = {
  fr: 'Le noyau a renvoyé une réponse illisible : réessayez, et redémarrez l’application si cela se répète.',
  en: 'The core sent an unreadable answer: try again, and restart the application if it happens again.',
} as const;
