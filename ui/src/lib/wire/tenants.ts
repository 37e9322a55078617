// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { TenantFacts as TenantFactsRecord, TenantListFacts as TenantListFactsRecord } from '../../../vodedud-core/tenants/facts';

export interface TenantInput {
  lastName: string;
  firstName: string;
  email?: string | null;
  phoneE164?: string | null;
  notes?: string | null;
}

/** A tenant's optional personal details; an absent key clears its stored value. */
export interface TenantDetails {
  profession?: string | null;
  employer?: string | null;
  emergencyContactName?: string | null;
  emergencyContactPhone?: string | null;
  emergencyContactRelation?: string | null;
  guarantorName?: string | null;
  guarantorPhone?: string | null;
  guarantorAddress?: string | null;
  idDocumentType?: string | null;
  idDocumentNumber?: string | null;
}

/** A stored tenant: every key is always present. */
export interface Tenant {
  id: string;
  organizationId: string;
  lastName: string;
  firstName: string;
  email: string | null;
  phoneE164: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  profession: string | null;
  employer: string | null;
  emergencyContactName: string | null;
  emergencyContactPhone: string | null;
  emergencyContactRelation: string | null;
  guarantorName: string | null;
  guarantorPhone: string | null;
  guarantorAddress: string | null;
  idDocumentType: string | null;
  idDocumentNumber: string | null;
}

export type TenantFacts = TenantFactsRecord;

export type TenantListFacts = TenantListFactsRecord;

export interface ImportTenantRow {
  line: number;
  input: TenantInput;
  details?: TenantDetails | null;
}
