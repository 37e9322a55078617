// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: the tenants and leases screen.

import { row, type MessageRow } from './types';

export const tenantErrorRows: readonly MessageRow[] = [
  row('TENANT_HAS_ACTIVE_LEASE', 'Ce locataire a un bail actif : clôturez-le d’abord.', 'This tenant has an active lease: end it first.'),
  row('LEASE_NOT_ACTIVE', 'Ce bail n’est pas actif : l’opération est refusée.', 'This lease is not active: the operation is refused.'),
  row('LEASE_NOT_IN_PROPERTY', 'Ce bail ne porte pas sur le bien choisi.', 'This lease is not on the chosen property.'),
  row('LEASE_NOT_ON_UNIT', 'Ce bail ne porte pas sur l’unité choisie.', 'This lease is not on the chosen unit.'),
  row(
    'LEASE_HAS_HISTORY',
    'Ce bail a déjà des opérations : il ne peut plus être annulé, seulement clôturé.',
    'This lease already has transactions: it can no longer be cancelled, only ended.',
  ),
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
    'PHONE_FORMAT',
    'Le téléphone doit être au format international, par exemple +22997000000.',
    'The phone must be in international format, e.g. +22997000000.',
  ),
  row('unit already has an active lease', 'Cette unité a déjà un bail actif.', 'This unit already has an active lease.'),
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
];
