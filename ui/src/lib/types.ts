// The frame's names for the shapes of the start-up answer (declared with the other wire
// records), and the interface language.

import type { Language } from './i18n';

export type Locale = Language;

export type { GeoNotice } from './wire/geography';
export type { Organization } from './wire/organization';
export type { StructureIssue } from './wire/properties';
export type { SecurityStatus } from './wire/security';
export type { BootstrapPayload as BootstrapAnswer, StartupNotice } from './wire/startup';
export type { UpdateInfo as AvailableUpdate, UpdateSettings } from './wire/updates';

/** Languages are "fr" or "en"; anything else falls back to French. */
export function asLocale(value: unknown): Locale {
  return value === 'en' ? 'en' : 'fr';
}
