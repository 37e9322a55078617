// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { DocumentModel as DocumentRecordModel } from '../../../vodedud-core/documents/model';

export type DocumentModel = DocumentRecordModel;

export interface ExportDocumentInput {
  model: DocumentModel;
  targetPath: string;
  paymentId?: string | null;
  chargeId?: string | null;
}

export interface DocumentRecord {
  id: string;
  kind: string | null;
  number: string | null;
  label: string;
  filePath: string;
  sha256: string | null;
  bytes: number | null;
  issuedOn: string | null;
  createdAt: string;
  paymentId: string | null;
  chargeId: string | null;
  leaseId: string | null;
  reprint: boolean;
}

export interface DocumentFilter {
  paymentId?: string | null;
  chargeId?: string | null;
  leaseId?: string | null;
  limit?: number | null;
}
