// Component tests of the settings: an application context around a screen.
import type { ReactNode } from 'react';
import { AppContext, type AppContextValue } from '../controls/context';
import { translatorFor } from '../lib/i18n';
import type { Organization } from '../lib/types';

export function organization(overrides: Partial<Organization> = {}): Organization {
  return {
    id: 'org-1', name: 'Résidences Azur', legalForm: null, countryCode: 'BJ', reportingCurrency: 'XOF',
    accountingStandard: 'SYSCOHADA', fiscalYearStartMonth: 1, locale: 'fr', timeZone: 'Africa/Porto-Novo',
    addressLine1: null, addressLine2: null, phone: null, email: null, registrationId: null, paperSize: 'a4',
    logoPath: null, signaturePath: null, stampPath: null, createdAt: '2026-01-01T00:00:00Z',
    updatedAt: '2026-01-01T00:00:00Z', usageProfile: 'owner', profileConfirmedAt: '2026-01-01T00:00:00Z',
    managementVatBasisPoints: 0, ...overrides,
  };
}

export function appContext(org: Organization, overrides: Partial<AppContextValue> = {}): AppContextValue {
  const locale = org.locale === 'en' ? 'en' : 'fr';
  return {
    organization: org, locale, today: '2026-03-31', appVersion: '2.1.0', databasePath: '/data/quillmere.db',
    geoDatasetVersion: 'geonames-cities500-1.0.1+corrections-0', platform: 'linux',
    security: { encrypted: false, locked: false, autoLockMinutes: 0, plaintextBackupPath: null, minPasswordChars: 10 },
    updates: null, t: translatorFor(locale), refresh: async () => undefined, reloadOrganization: async () => undefined,
    syncRent: async () => ({ inserted: 0, skipped: 0, closed: [] }), navigate: () => undefined, focus: null, clearFocus: () => undefined,
    ownerFilter: '', ownerFilterName: '', setOwnerFilter: () => undefined, ...overrides,
  };
}

export function WithApp({ value, children }: { value: AppContextValue; children: ReactNode }) {
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
