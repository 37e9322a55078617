// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { JournalEntryDraft } from './journal';

export interface ExpenseDraft {
  propertyId: string;
  unitId?: string | null;
  category: string;
  vendor?: string | null;
  description: string;
  currency: string;
  amountMinor: number;
  incurredOn: string;
  paidOn?: string | null;
  paidWith?: string | null;
  reference?: string | null;
}

export interface ImportExpenseRow {
  line: number;
  expense: ExpenseDraft;
  entry: JournalEntryDraft;
}

export interface RecordExpenseInput {
  expense: ExpenseDraft;
  entry: JournalEntryDraft;
}

/** A stored expense. */
export interface Expense {
  id: string;
  organizationId: string;
  propertyId: string;
  unitId: string | null;
  category: string;
  vendor: string | null;
  description: string;
  currency: string;
  amountMinor: number;
  incurredOn: string;
  paidOn: string | null;
  paidWith: string | null;
  reference: string | null;
  createdAt: string;
  updatedAt: string;
  voidedAt: string | null;
}
