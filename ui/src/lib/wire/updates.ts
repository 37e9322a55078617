// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

export interface UpdateSettings {
  autoCheck: boolean;
  endpoint: string;
  defaultEndpoint: string;
  lastCheckedAt: string | null;
  lastResult: string | null;
}

/** An update the check found. */
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  /** "YYYY-MM-DD" then the time and the offset. */
  pubDate: string | null;
  downloadUrl: string;
  target: string;
}
