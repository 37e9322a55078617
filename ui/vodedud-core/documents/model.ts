// The printed document as the interface composes it and the core renders it:
// finished texts in ordered blocks. Keys are declared in the order the core reads them.

export type DocumentKind = 'payment_receipt' | 'rent_receipt' | 'cash_point' | 'owner_statement';

export interface DocumentColumn {
  label: string;
  align: 'left' | 'right';
  width: number;
}

export interface DocumentTable {
  columns: DocumentColumn[];
  rows: string[][];
  totalRow: string[] | null;
}

export interface MetaItem {
  label: string;
  value: string;
}

export type DocumentSection =
  | { type: 'meta'; items: MetaItem[] }
  | { type: 'party'; label: string; lines: string[] }
  | { type: 'table'; table: DocumentTable }
  | { type: 'amount'; label: string; value: string; words: string }
  | { type: 'paragraph'; text: string; emphasis: boolean }
  | { type: 'note'; text: string }
  | { type: 'signature'; label: string };

export interface DocumentIssuer {
  name: string;
  lines: string[];
}

export interface DocumentModel {
  kind: DocumentKind | (string & {});
  locale: 'fr' | 'en';
  paper: string;
  title: string;
  number: string | null;
  numberLabel: string;
  issuedOn: string;
  issuedOnLabel: string;
  issuer: DocumentIssuer;
  sections: DocumentSection[];
  watermark: string | null;
  footer: string;
  /** The amount and currency the document certifies; never printed. */
  verification: { amountMinor: number; currency: string };
}

/** The error of a builder whose data does not support the document; its message is a code. */
export class DocumentBuildError extends Error {
  constructor(code: string) {
    super(code);
    this.name = 'DocumentBuildError';
  }
}
