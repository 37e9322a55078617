// The screen's own sentences, French then English.
import type { Locale } from '../lib/types';

const rows = {
  newProperty: ['Nouveau bien', 'New property'],
  portfolio: ['Portefeuille', 'Portfolio'],
  showArchived: ['Afficher les biens archivés', 'Show archived properties'],
  add: ['Ajouter un bien', 'Add a property'],
  emptyTitle: ['Aucun bien pour le moment', 'No property yet'],
  emptyBody: [
    'Un bien unique (appartement, villa, boutique…) possède une seule unité. Une maison locative ou un immeuble regroupe plusieurs unités, chacune suivie et louée séparément.',
    'A single property (apartment, villa, shop…) has one unit. A rental house or building groups several units, each tracked and let separately.',
  ],
  saved: ['Bien « {name} » enregistré.', 'Property “{name}” saved.'],
  changesSaved: ['Modifications enregistrées.', 'Changes saved.'],
  unitSaved: ['Unité enregistrée.', 'Unit saved.'],
  archivedDone: ['Bien archivé.', 'Property archived.'],
  restoredDone: ['Bien restauré.', 'Property restored.'],
  deletedDone: ['Bien supprimé.', 'Property deleted.'],
  unitDeleted: ['Unité supprimée.', 'Unit deleted.'],
  edit: ['Modifier', 'Edit'],
  unit: ['Unité', 'Unit'],
  restore: ['Restaurer', 'Restore'],
  archive: ['Archiver', 'Archive'],
  delete: ['Supprimer', 'Delete'],
  archivedBadge: ['Archivé', 'Archived'],
  units: ['Unités', 'Units'],
  potentialRent: ['Loyer mensuel potentiel', 'Potential monthly rent'],
  allUnits: ['toutes unités confondues', 'all units combined'],
  estimatedValue: ['Valeur estimée', 'Estimated value'],
  asOf: ['au', 'as of'],
  type: ['Type', 'Type'],
  monthlyRent: ['Loyer mensuel', 'Monthly rent'],
  deposit: ['Dépôt', 'Deposit'],
  securityDeposit: ['Dépôt de garantie', 'Security deposit'],
  leaseActiveTitle: ['Un bail est encore actif', 'A lease is still active'],
  leaseActiveBody: [
    'Le bien « {name} » a un bail actif sur : {labels}. Clôturez ce bail dans « Locataires & baux » avant d’archiver ou de supprimer le bien.',
    '“{name}” has an active lease on: {labels}. End it in “Tenants & leases” before archiving or deleting the property.',
  ],
  archiveTitle: ['Archiver « {name} » ?', 'Archive “{name}”?'],
  archiveBody: [
    'Le bien disparaît des listes et des saisies, mais tout son historique reste consultable dans les rapports. Vous pourrez le restaurer à tout moment.',
    'The property leaves lists and forms, but its full history stays in the reports. You can restore it at any time.',
  ],
  noDeleteTitle: ['Ce bien ne peut pas être supprimé', 'This property cannot be deleted'],
  noDeleteBody: [
    '« {name} » possède un historique : baux, échéances, encaissements ou dépenses. Le supprimer effacerait des écritures comptables, ce que le logiciel n’autorise jamais.',
    '“{name}” has history: leases, charges, receipts or expenses. Deleting it would erase accounting entries, which the software never allows.',
  ],
  noDeleteHint: [
    'Vous pouvez l’archiver : il disparaît des listes et son historique reste consultable.',
    'You can archive it instead: it leaves the lists while its history stays available.',
  ],
  archiveThis: ['Archiver ce bien', 'Archive this property'],
  deleteTitle: ['Supprimer définitivement « {name} » ?', 'Permanently delete “{name}”?'],
  deleteBodyStart: [
    'Ce bien n’a ni bail, ni échéance, ni opération enregistrée : il sera supprimé définitivement avec ',
    'This property has no lease, charge or recorded operation: it will be permanently deleted with ',
  ],
  deleteOneUnit: ['son unité', 'its unit'],
  deleteManyUnits: ['ses {count} unités', 'its {count} units'],
  deleteBodyEnd: ['. Cette action est irréversible.', '. This cannot be undone.'],
  deletePermanently: ['Supprimer définitivement', 'Delete permanently'],
  unitNoDeleteTitle: ['Cette unité ne peut pas être supprimée', 'This unit cannot be deleted'],
  unitNoDeleteBody: [
    'L’unité « {label} » a un historique : bail, échéances, encaissements ou dépenses. Le logiciel ne supprime jamais une unité qui porte des écritures.',
    'Unit “{label}” has history: lease, charges, receipts or expenses. The software never deletes a unit that carries entries.',
  ],
  unitMarkUnavailable: [
    'Si elle n’est plus louée, marquez-la « Indisponible » depuis « Modifier ».',
    'If it is no longer let, mark it “Unavailable” from “Edit”.',
  ],
  lastUnitTitle: ['Dernière unité du bien', 'Last unit of the property'],
  lastUnitBody: [
    'Un bien conserve toujours au moins une unité. Pour retirer ce bien, supprimez ou archivez le bien lui-même.',
    'A property always keeps at least one unit. To remove this property, delete or archive the property itself.',
  ],
  unitDeleteTitle: ['Supprimer l’unité « {label} » ?', 'Delete unit “{label}”?'],
  unitDeleteBody: [
    'L’unité « {label} » du bien « {name} » n’a ni bail ni opération enregistrée : elle sera supprimée définitivement.',
    'Unit “{label}” of “{name}” has no lease or recorded operation: it will be permanently deleted.',
  ],
  heading1: ['1. Nature du bien', '1. Property nature'],
  heading2: ['2. Identité et localisation', '2. Identity and location'],
  heading3multi: ['3. Unités de l’ensemble (au moins deux)', '3. Units (at least two)'],
  heading3single: ['3. Conditions de location', '3. Letting terms'],
  singleSentence: ['Ce bien constitue une seule unité de type « {type} ». ', 'This property is a single unit of type “{type}”. '],
  occupiedSentence: [
    'Le statut « Occupé » n’est pas saisi ici : il se déduit automatiquement de la création d’un bail.',
    '“Occupied” is not set here: it derives automatically from creating a lease.',
  ],
  name: ['Nom du bien', 'Property name'],
  propertyType: ['Type de bien', 'Property type'],
  country: ['Pays', 'Country'],
  city: ['Ville', 'City'],
  locked: [' (verrouillée)', ' (locked)'],
  address: ['Adresse', 'Address'],
  address2: ['Complément d’adresse', 'Address line 2'],
  notes: ['Notes', 'Notes'],
  addUnit: ['+ Unité', '+ Unit'],
  saveChanges: ['Enregistrer les modifications', 'Save changes'],
  vacantHint: ['disponible à la location', 'available to let'],
  unavailableHint: ['travaux, usage personnel, hors location', 'works, own use, not let'],
  activeLease: ['bail actif', 'active lease'],
} as const;

export type ScreenTextKey = keyof typeof rows;

/** A sentence of the screen in the language, "{name}" parameters filled. */
export function pt(locale: Locale | string, key: ScreenTextKey, params: { [name: string]: string | number } = {}): string {
  const text: string = rows[key][locale === 'en' ? 1 : 0];
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in params ? String(params[name]) : whole));
}
