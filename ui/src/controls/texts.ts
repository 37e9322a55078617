import { textPair, type TextPair } from '../lib/api';
import { fillText } from '../lib/i18n';
import type { Locale } from '../lib/types';

// Words of the shared controls, written beside the code that shows them.
const texts = {
  close: textPair('Fermer', 'Close'),
  cancel: textPair('Annuler', 'Cancel'),
  confirm: textPair('Confirmer', 'Confirm'),
  details: textPair('Détails', 'Details'),
  working: textPair('En cours…', 'Working…'),
  openCalendar: textPair('Choisir dans le calendrier', 'Pick from the calendar'),
  previousMonth: textPair('Mois précédent', 'Previous month'),
  nextMonth: textPair('Mois suivant', 'Next month'),
  typeToConfirm: textPair('Pour confirmer, recopiez « {text} »', 'To confirm, type “{text}”'),
} satisfies { [name: string]: TextPair };

export type ControlTextName = keyof typeof texts;

export function controlText(language: Locale, name: ControlTextName, params: { [key: string]: string } = {}): string {
  const text = texts[name][language === 'en' ? 'en' : 'fr'];
  return fillText(text, params);
}
