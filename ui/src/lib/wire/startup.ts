// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { GeoNotice } from './geography';
import type { Organization } from './organization';
import type { StructureIssue } from './properties';
import type { SecurityStatus } from './security';
import type { UpdateSettings } from './updates';

/** A record of the command interface whose members this module does not spell out. */
export type WireRecord = { readonly [key: string]: unknown };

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
  | { kind: 'open_failed'; path: string; error: string }
  | { kind: 'checking'; path: string };

/** The start-up answer (the core answers more members; screens read what they need through AppContext). */
export interface BootstrapPayload {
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
