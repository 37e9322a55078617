import type { Locale } from './types';

/** The local-storage key that keeps the organization's language for the screens shown before it is known. */
export const LOCALE_STORAGE_KEY = 'quillmere.locale';

/** Writes the organization's language; a failure of local storage is ignored. */
export function rememberLocale(locale: string): void {
  try {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, locale);
  } catch {
    // Local storage may be unavailable; the language is then taken from the web view.
  }
}

/**
 * The language of the screens shown while no organization can be read: the stored value when it
 * is "fr" or "en", else English when the web view's language starts with "en", else French.
 */
export function storedLocale(): Locale {
  try {
    const value = window.localStorage.getItem(LOCALE_STORAGE_KEY);
    if (value === 'fr' || value === 'en') return value;
  } catch {
    // Fall through to the web view's language.
  }
  const language = typeof navigator !== 'undefined' ? navigator.language ?? '' : '';
  return language.toLowerCase().startsWith('en') ? 'en' : 'fr';
}
