// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: updates.

import { row, type MessageRow } from './types';

export const updateErrorRows: readonly MessageRow[] = [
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
];
