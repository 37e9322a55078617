import { tableFromRows } from './types';

// The usage profile: the question, the three cards, the profile tab of the settings and the
// name label of the set-up by profile. These keys belong to the owners' table; they stand here
// until that table exists and then move into it.
export const profileTexts = tableFromRows([
  ['settings.tab.profile', 'Profil d’utilisation', 'Usage profile'],
  ['profile.question', 'Comment utiliserez-vous Quillmere ?', 'How will you use Quillmere?'],
  [
    'profile.questionIntro',
    'Ce choix adapte les écrans et la comptabilité. Vous pourrez le changer plus tard dans Paramètres › Profil d’utilisation.',
    'This choice adapts the screens and the books. You can change it later under Settings › Usage profile.',
  ],
  ['profile.owner.title', 'Je loue mes propres biens', 'I let my own properties'],
  [
    'profile.owner.body',
    'Vous êtes le bailleur : vos biens, vos locataires, vos encaissements et vos comptes.',
    'You are the landlord: your properties, your tenants, your receipts and your books.',
  ],
  ['profile.owner_company.title', 'Je gère les biens d’une société', 'I manage a company’s properties'],
  [
    'profile.owner_company.body',
    'Une SCI, une foncière ou une entreprise propriétaire que vous représentez.',
    'A property company or another owning company that you represent.',
  ],
  ['profile.manager.title', 'Je gère pour le compte de propriétaires', 'I manage on behalf of owners'],
  [
    'profile.manager.body',
    'Agence ou administrateur de biens : mandats, honoraires, comptes rendus de gestion et arrêtés par propriétaire.',
    'Letting agency or property manager: mandates, fees, owner statements and closings per owner.',
  ],
  ['profile.continue', 'Continuer', 'Continue'],
  ['profile.later', 'Plus tard', 'Later'],
  ['profile.confirm', 'Valider ce profil', 'Confirm this profile'],
  ['profile.saved', 'Profil d’utilisation enregistré.', 'Usage profile saved.'],
  ['profile.current', 'Profil actuel : {profile}', 'Current profile: {profile}'],
  [
    'profile.settingsIntro',
    'Le profil décide des écrans proposés : seul le profil gestionnaire montre les propriétaires, les mandats, les honoraires et les comptes rendus.',
    'The profile decides which screens are offered: only the manager profile shows owners, mandates, fees and owner statements.',
  ],
  ['profile.vat', 'TVA sur vos honoraires (%)', 'VAT on your fees (%)'],
  [
    'profile.vatHint',
    'Appliquée aux honoraires de gestion des comptes rendus ; laissez vide si vous n’êtes pas assujetti.',
    'Applied to the management fees of owner statements; leave empty if you are not registered for VAT.',
  ],
  [
    'profile.toManagerNext',
    'Profil gestionnaire activé : créez maintenant les propriétaires pour lesquels vous gérez, avec leur mandat.',
    'Manager profile on: now create the owners you manage for, with their mandate.',
  ],
  ['profile.openOwners', 'Ouvrir les propriétaires', 'Open owners'],
  [
    'profile.toOwnerRule',
    'Pour quitter le profil gestionnaire, vos biens ne doivent plus appartenir qu’à un seul propriétaire : il deviendra le propriétaire de tous les biens.',
    'To leave the manager profile, your properties must belong to a single owner: that owner becomes the owner of every property.',
  ],
  [
    'profile.existingNote',
    'Cette base existait avant le choix du profil et utilise le profil « propriétaire ». Confirmez-le ou choisissez-en un autre : vos données ne sont pas modifiées.',
    'This database existed before the profile choice and uses the “owner” profile. Confirm it or choose another: your data is not changed.',
  ],
  ['setup.name.owner', 'Votre nom (tel qu’il figurera sur les reçus)', 'Your name (as printed on receipts)'],
  ['setup.name.owner_company', 'Nom de la société', 'Company name'],
  ['setup.name.manager', 'Nom de l’agence', 'Agency name'],
  ['setup.back', 'Retour', 'Back'],
  ['field.managementVatBasisPoints', 'TVA sur vos honoraires', 'VAT on your fees'],
  [
    'error.OUT_OF_RANGE.managementVatBasisPoints',
    'Le taux de TVA doit être compris entre 0 et 100 %.',
    'The VAT rate must be between 0 and 100%.',
  ],
  [
    'error.PROFILE_SEVERAL_OWNERS.detail',
    '{detail} propriétaires détiennent encore des biens : réaffectez-les à un seul propriétaire avant de quitter le profil gestionnaire.',
    '{detail} owners still hold properties: reassign them to a single owner before leaving the manager profile.',
  ],
]);
