// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

/** The answer of turning encryption on: the new recovery code in display form (8 groups of 5
 * symbols joined by "-"), the plaintext safety copy with its digest, and the status after. */
export interface EncryptionEnabled {
  recoveryCode: string;
  backupPath: string;
  backupSha256: string;
  status: SecurityStatus;
}

export interface SecurityStatus {
  encrypted: boolean;
  locked: boolean;
  autoLockMinutes: number;
  plaintextBackupPath: string | null;
  minPasswordChars: number;
  /** Present (true) only when the last recovery key made was never confirmed as noted. */
  recoveryCodeUnconfirmed?: boolean;
  /** Present only when the database is encrypted and more than one plain copy of it that the
   * program wrote is still in its folders: every one, `plaintextBackupPath` first. */
  plaintextCopies?: string[];
  /** Present (true) only while the recovery key held before a rotation still opens the database:
   * until the new key is confirmed as noted. */
  previousRecoveryCodeOpens?: boolean;
}
