/** A partial text table: a French dictionary followed by an English one, with the same keys. */
export interface PartialTextTable {
  readonly fr: { readonly [key: string]: string };
  readonly en: { readonly [key: string]: string };
}

/** One text: its key, its French text and its English text. */
export type TextRow = readonly [key: string, fr: string, en: string];

/** Builds a partial table from rows of key, French and English; both languages get the same keys. */
export function tableFromRows(rows: readonly TextRow[]): PartialTextTable {
  const fr: { [key: string]: string } = {};
  const en: { [key: string]: string } = {};
  for (const [key, f, e] of rows) {
    fr[key] = f;
    en[key] = e;
  }
  return { fr, en };
}

/** One message of an error table: the error code or fragment, its French and its English message. */
export interface MessageRow {
  readonly key: string;
  readonly fr: string;
  readonly en: string;
}

export const row = (key: string, fr: string, en: string): MessageRow => ({ key, fr, en });
