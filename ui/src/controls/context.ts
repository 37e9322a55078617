import { createContext, useContext } from 'react';
import type { Locale, Organization, SecurityStatus, UpdateSettings } from '../lib/types';

import type { Translator } from '../lib/i18n';

export type { Translator };

/** What a screen may ask the frame to open on arrival (an entity id, a tab, …). */
export type FocusTarget = { [key: string]: unknown } | string;

/** A rent month left out because it lies inside a closed period of its owner. */
export interface ClosedRentMonth {
  leaseId: string;
  periodKey: string;
  start: string;
  end: string;
  owner: string;
}

export interface RentSyncOutcome {
  inserted: number;
  skipped: number;
  closed: ClosedRentMonth[];
}

export interface AppContextValue {
  organization: Organization;
  locale: Locale;
  today: string;
  appVersion: string;
  databasePath: string;
  geoDatasetVersion: string;
  platform: string;
  security: SecurityStatus;
  updates: UpdateSettings | null;
  t: Translator;
  refresh: () => Promise<void>;
  reloadOrganization: () => Promise<void>;
  syncRent: (leases?: unknown[]) => Promise<RentSyncOutcome>;
  navigate: (screen: string, focus?: FocusTarget) => void;
  focus: FocusTarget | null;
  clearFocus: () => void;
  ownerFilter: string;
  ownerFilterName: string;
  setOwnerFilter: (ownerId: string) => void;
}

export const AppContext = createContext<AppContextValue | null>(null);

/** The frame's context; controls used outside the frame fail at once. */
export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error('AppContext missing');
  return value;
}

/** The context when there is one (controls that also work before the frame exists). */
export function useOptionalApp(): AppContextValue | null {
  return useContext(AppContext);
}

/** The language given, else the frame's, else French. */
export function useLanguage(locale?: Locale): Locale {
  const app = useOptionalApp();
  return locale ?? app?.locale ?? 'fr';
}
