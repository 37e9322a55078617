import type { PartialTextTable } from './types';

export const commonTexts: PartialTextTable = {
  fr: {
    'common.close': 'Fermer',
    'common.dismiss': 'Masquer ce message',
    'common.confirm': 'Confirmer',
    'common.yes': 'Oui',
    'common.no': 'Non',
    'common.copy': 'Copier',
    'common.copied': 'Copié',
  },
  en: {
    'common.close': 'Close',
    'common.dismiss': 'Dismiss this message',
    'common.confirm': 'Confirm',
    'common.yes': 'Yes',
    'common.no': 'No',
    'common.copy': 'Copy',
    'common.copied': 'Copied',
  },
};
