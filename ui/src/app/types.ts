// Shapes of the start-up answer as the frame reads them (the core answers more members;
// screens read what they need through AppContext).

export type Locale = 'fr' | 'en';

export interface Organization {
  id: string;
  name: string;
  legalForm: string | null;
  countryCode: string;
  reportingCurrency: string;
  accountingStandard: string;
  fiscalYearStartMonth: number;
  locale: string;
  timeZone: string;
  addressLine1: string | null;
  addressLine2: string | null;
  phone: string | null;
  email: string | null;
  registrationId: string | null;
  paperSize: string;
  logoPath: string | null;
  signaturePath: string | null;
  stampPath: string | null;
  createdAt: string;
  updatedAt: string;
  usageProfile: string;
  profileConfirmedAt: string | null;
  managementVatBasisPoints: number;
}

export interface SecurityStatus {
  encrypted: boolean;
  locked: boolean;
  autoLockMinutes: number;
  plaintextBackupPath: string | null;
  minPasswordChars: number;
}

export interface UpdateSettings {
  autoCheck: boolean;
  endpoint: string;
  defaultEndpoint: string;
  lastCheckedAt: string | null;
  lastResult: string | null;
}

export type StartupNotice =
  | {
      kind: 'migrated';
      from: string;
      to: string;
      backupPath: string;
      backupSha256: string;
      sha256: string;
      bytes: number;
      legacyRenamedTo: string;
    }
  | { kind: 'migration_failed'; legacyPath: string; error: string }
  | { kind: 'open_failed'; path: string; error: string };

export interface StructureIssue {
  propertyId: string;
  name: string;
  category: string;
  propertyType: string;
  code: string;
  activeUnits: number;
}

export interface GeoNotice {
  regions: number;
  cities: number;
  properties: string[];
}

export interface BootstrapAnswer {
  organization: Organization | null;
  databasePath: string;
  appVersion: string;
  today: string;
  geoDatasetVersion: string;
  startupNotice: StartupNotice | null;
  security: SecurityStatus;
  updates: UpdateSettings | null;
  structureIssues: StructureIssue[];
  platform: string;
  geoNotice: GeoNotice | null;
}

export interface AvailableUpdate {
  version: string;
  [key: string]: unknown;
}

/** Languages are "fr" or "en"; anything else falls back to French. */
export function asLocale(value: unknown): Locale {
  return value === 'en' ? 'en' : 'fr';
}
