// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

/** A stored form draft. */
export interface FormDraft {
  key: string;
  payload: string;
  label: string | null;
  createdAt: string;
  updatedAt: string;
}
