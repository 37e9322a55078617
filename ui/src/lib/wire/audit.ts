// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

/** The filter of the audit listing: every key optional; civil days in the organization's zone. */
export interface AuditFilter {
  entityType?: string | null;
  from?: string | null;
  to?: string | null;
  offset?: number | null;
  limit?: number | null;
}

/** One audit event as listed, with the currency and label of its thing looked up now. */
export interface AuditEvent {
  id: number;
  entityType: string;
  entityId: string | null;
  action: string;
  actor: string;
  occurredAt: string;
  detailsJson: string;
  entityCurrency: string | null;
  entityLabel: string | null;
}

/** One page of the audit log, newest first, with the matching count and every type present. */
export interface AuditPage {
  events: AuditEvent[];
  total: number;
  entityTypes: string[];
}
