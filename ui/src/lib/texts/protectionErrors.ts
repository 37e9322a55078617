// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: data protection (encryption, backup and restore).

import { row, type MessageRow } from './types';

export const protectionErrorRows: readonly MessageRow[] = [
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
    'WRAP',
    'Le chiffrement de la clé de la base a échoué. Réessayez ; si cela persiste, restaurez une sauvegarde.',
    'Wrapping the database key failed. Try again; if it persists, restore a backup.',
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
    'TARGET_EXISTS',
    'Un fichier de ce nom existe déjà dans ce dossier ; il a été laissé tel quel. Réessayez dans un instant ou choisissez un autre dossier.',
    'A file of that name already exists in this folder; it was left as it is. Try again in a moment or choose another folder.',
  ),
  row(
    'SOURCE_NOT_FILE',
    'Ce chemin ne désigne pas un fichier ordinaire : choisissez un fichier.',
    'This path is not a regular file: choose a file.',
  ),
];
