import { tableFromRows } from './types';

// The updates panel of the settings' "about" tab and its install confirmation.
export const updateTexts = tableFromRows([
  ['updates.title', 'Mises à jour', 'Updates'],
  [
    'updates.description',
    'Quillmere ne se connecte jamais de lui-même. La recherche de mise à jour n’a lieu que si vous la lancez ici, ou si vous activez la vérification au démarrage.',
    'Quillmere never connects on its own. Updates are only checked when you start the check here, or if you enable the check at startup.',
  ],
  ['updates.check', 'Rechercher les mises à jour', 'Check for updates'],
  ['updates.checking', 'Vérification…', 'Checking…'],
  ['updates.installed', 'Version installée', 'Installed version'],
  ['updates.lastCheck', 'dernière vérification {when}', 'last check {when}'],
  ['updates.upToDateMessage', 'Quillmere {version} est à jour.', 'Quillmere {version} is up to date.'],
  ['updates.upToDate', 'À jour', 'Up to date'],
  ['updates.available', 'Version {version} disponible', 'Version {version} available'],
  ['updates.install', 'Installer…', 'Install…'],
  ['updates.autoCheck', 'Vérifier automatiquement au démarrage', 'Check automatically at startup'],
  [
    'updates.note',
    'Une recherche envoie une seule requête HTTPS à l’adresse du manifeste. Elle ne porte que l’en-tête User-Agent « Quillmere » et, comme pour toute page web, votre adresse IP, visible du serveur ; aucune version, aucun identifiant, aucune donnée de la base. Les versions sont comparées sur cet ordinateur, et l’installation n’a lieu qu’après votre confirmation, une fois la signature de l’éditeur vérifiée.',
    'A check sends a single HTTPS request to the manifest address. It carries only the User-Agent header “Quillmere” and, as for any web page, your IP address, visible to the server; no version, no identifier, no data from the database. Versions are compared on this computer, and installation happens only after your confirmation, once the publisher’s signature has been verified.',
  ],
  ['updates.advanced', 'Adresse du manifeste (avancé)', 'Manifest address (advanced)'],
  ['updates.hideAdvanced', 'Masquer l’adresse du manifeste', 'Hide manifest address'],
  ['updates.endpoint', 'Adresse HTTPS du manifeste latest.json', 'HTTPS address of the latest.json manifest'],
  ['updates.save', 'Enregistrer', 'Save'],
  ['updates.default', 'Par défaut', 'Default'],
  ['updates.endpointSaved', 'Adresse du manifeste enregistrée.', 'Manifest address saved.'],
  ['updates.installTitle', 'Installer Quillmere {version} ?', 'Install Quillmere {version}?'],
  [
    'updates.installBody',
    'L’archive sera téléchargée depuis le serveur de mises à jour de Quillmere (updates.quillmere.app) et sa signature vérifiée avec la clé publique intégrée à l’application ; l’application sera ensuite remplacée puis relancée. Vos données ne sont pas modifiées. Une sauvegarde préalable reste recommandée (Paramètres › Sauvegarde).',
    'The archive will be downloaded from the Quillmere update server (updates.quillmere.app) and its signature verified with the public key built into the application; the application will then be replaced and relaunched. Your data is not modified. A backup beforehand is still recommended (Settings › Backup).',
  ],
  ['updates.later', 'Plus tard', 'Later'],
  ['updates.installAndRelaunch', 'Installer et relancer', 'Install and relaunch'],
  ['updates.installing', 'Téléchargement et installation…', 'Downloading and installing…'],
]);
