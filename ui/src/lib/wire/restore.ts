// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

/** One copy of the database: its path, digest (64 lower-case hexadecimal digits), size, and
 * whether a key file was written beside it. */
export interface BackupFile {
  path: string;
  sha256: string;
  bytes: number;
  encrypted: boolean;
}

/** What a database holds, in a few figures. */
export interface BackupSummary {
  organization: string | null;
  schemaVersion: number;
  properties: number;
  units: number;
  tenants: number;
  activeLeases: number;
  payments: number;
  expenses: number;
  lastActivity: string | null;
}

/** A chosen backup file as checked before a restore. */
export interface BackupCheck {
  path: string;
  fileName: string;
  bytes: number;
  modifiedAt: string | null;
  sha256: string;
  checksum: 'verified' | 'mismatch' | 'missing';
  encrypted: boolean;
  locked: boolean;
  summary: BackupSummary | null;
  supportedSchemaVersion: number;
}

export interface BackupInspection {
  backup: BackupCheck;
  current: BackupSummary;
}

/** What a restore did: the safety copy of the replaced database, and what the backup was. */
export interface RestoreOutcome {
  safetyBackup: BackupFile;
  encrypted: boolean;
  schemaFrom: number;
}
