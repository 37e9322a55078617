// The frame's names for the shapes of the start-up answer (declared with the other wire
// records), and the interface language.

import type { Language } from './i18n';

export type Locale = Language;

export type {
  BootstrapPayload as BootstrapAnswer,
  GeoNotice,
  Organization,
  SecurityStatus,
  StartupNotice,
  StructureIssue,
  UpdateInfo as AvailableUpdate,
  UpdateSettings,
} from './wireTypes';

/** Languages are "fr" or "en"; anything else falls back to French. */
export function asLocale(value: unknown): Locale {
  return value === 'en' ? 'en' : 'fr';
}
