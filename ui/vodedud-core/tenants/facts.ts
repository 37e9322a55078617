// A tenant's facts as the core answers them ("tenant_facts", "all_tenant_facts"): the raw
// payment history from which the tenant file is computed. Money is in minor units of the
// currency beside it; dates are "YYYY-MM-DD".

export interface TenantLeaseFact {
  readonly id: string;
  readonly propertyId: string;
  readonly propertyName: string;
  readonly unitId: string;
  readonly unitLabel: string;
  readonly currency: string;
  /** "active", "ended" or "cancelled". */
  readonly status: string;
  readonly startsOn: string;
  readonly endsOn: string | null;
  readonly endedAt: string | null;
  readonly monthlyRentMinor: number;
  readonly securityDepositMinor: number;
}

export interface TenantChargeFact {
  readonly id: string;
  readonly leaseId: string | null;
  readonly propertyId: string;
  readonly unitId: string | null;
  /** "rent", "deposit", "fee", "utilities" or "other". */
  readonly category: string;
  readonly description: string;
  readonly currency: string;
  readonly amountMinor: number;
  readonly dueDate: string;
  readonly periodStart: string | null;
  readonly periodEnd: string | null;
  readonly status: string;
  /** Given when the core has added up the allocations (the tenants list): what confirmed
   * payments paid on the charge, and the receipt date of the one that completed it. */
  readonly paidMinor?: number;
  readonly settledOn?: string | null;
}

export interface TenantAllocationFact {
  readonly chargeId: string;
  readonly paymentId: string;
  readonly receivedOn: string;
  readonly amountMinor: number;
  /** The payment is no longer confirmed, or was reversed. */
  readonly reversed: boolean;
}

export interface TenantDepositFact {
  readonly leaseId: string;
  readonly collectedMinor: number;
  readonly refundedMinor: number;
  readonly withheldMinor: number;
  readonly settledOn: string;
}

export interface TenantDocumentFact {
  readonly id: string;
  /** "payment_receipt" or "rent_receipt". */
  readonly kind: string;
  readonly number: string | null;
  readonly label: string;
  readonly filePath: string;
  readonly issuedOn: string | null;
  readonly createdAt: string;
  readonly paymentId: string | null;
  readonly chargeId: string | null;
}

export interface TenantFacts {
  readonly tenantId: string;
  readonly leases: readonly TenantLeaseFact[];
  readonly charges: readonly TenantChargeFact[];
  readonly allocations: readonly TenantAllocationFact[];
  readonly depositSettlements: readonly TenantDepositFact[];
  readonly documents: readonly TenantDocumentFact[];
  readonly otherOwnerLeaseCount: number;
}

/** A charge as the tenants list reads it: what was paid on it in place of its allocations. */
export interface TenantChargeSummary {
  readonly id: string;
  readonly leaseId: string | null;
  readonly category: string;
  readonly currency: string;
  readonly amountMinor: number;
  readonly dueDate: string;
  readonly status: string;
  readonly paidMinor: number;
  readonly settledOn: string | null;
}

/**
 * A tenant's facts for the tenants list ("all_tenant_facts"). Asked with a date, the rents paid in
 * full and due by it are counted in `settledRents` by days late instead of listed in `charges`.
 */
export interface TenantListFacts {
  readonly tenantId: string;
  readonly leases: readonly TenantLeaseFact[];
  readonly charges: readonly TenantChargeSummary[];
  readonly depositSettlements: readonly TenantDepositFact[];
  readonly otherOwnerLeaseCount: number;
  readonly settledRents: readonly { readonly daysLate: number; readonly count: number }[];
}

/** The list's facts in the shape of the tenant file's input: the charges keep what was paid. */
export function listFactsAsTenantFacts(facts: TenantListFacts): TenantFacts {
  return {
    tenantId: facts.tenantId,
    leases: facts.leases,
    charges: facts.charges.map((c) => ({
      ...c, propertyId: '', unitId: null, description: '', periodStart: null, periodEnd: null,
    })),
    allocations: [],
    depositSettlements: facts.depositSettlements,
    documents: [],
    otherOwnerLeaseCount: facts.otherOwnerLeaseCount,
  };
}
