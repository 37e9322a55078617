import { tableFromRows } from './types';

// Texts of the application frame that live in the table of the frame itself until the
// tables of the owners, organization and properties screens carry them.
export const frameTexts = tableFromRows([
  ['nav.owners', 'Propriétaires', 'Owners'],
  ['ownerFilter.label', 'Propriétaire affiché', 'Owner shown'],
  ['ownerFilter.all', 'Tous les propriétaires', 'All owners'],
  ['ownerFilter.archived', '{name} (archivé)', '{name} (archived)'],
  ['ownerFilter.scope',
    'Affichage limité à {owner} : chaque opération compte pour le propriétaire du bien à sa date.',
    'Showing {owner} only: each operation counts for the owner of the property on its date.'],
  ['ownerFilter.clear', 'Afficher tous les propriétaires', 'Show all owners'],
  ['app.footerNetwork', 'Données 100 % locales · réseau seulement pour les mises à jour', '100% local data · network only for updates'],
  ['geo.notice.regions.one', 'Région corrigée pour 1 bien.', 'Region corrected for 1 property.'],
  ['geo.notice.regions.other', 'Région corrigée pour {count} biens.', 'Region corrected for {count} properties.'],
  ['geo.notice.cities.one', 'Nom officiel de la ville rétabli pour 1 bien.', 'Official city name restored for 1 property.'],
  ['geo.notice.cities.other', 'Nom officiel de la ville rétabli pour {count} biens.', 'Official city name restored for {count} properties.'],
  ['geo.notice.detail',
    'Le référentiel géographique a été révisé ; le détail de chaque correction figure dans le journal d’audit.',
    'The geographic reference data has been revised; each correction is detailed in the audit log.'],
  ['structure.banner.one',
    '1 bien est à restructurer : sa structure contredit la règle « un bien unique, une unité ; un ensemble, au moins deux ». Rien n’a été modifié.',
    '1 property needs restructuring: its structure breaks the rule “a single property, one unit; a multi-unit property, at least two”. Nothing was changed.'],
  ['structure.banner.other',
    '{count} biens sont à restructurer : leur structure contredit la règle « un bien unique, une unité ; un ensemble, au moins deux ». Rien n’a été modifié.',
    '{count} properties need restructuring: their structure breaks the rule “a single property, one unit; a multi-unit property, at least two”. Nothing was changed.'],
  ['structure.bannerAction', 'Voir les biens', 'View properties'],
]);
