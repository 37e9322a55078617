// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

export interface DayOperations {
  date: string;
  receipts: DayReceipt[];
  reversals: DayReversal[];
  expenses: DayExpense[];
  charges: DayCharge[];
}

export interface DayReceipt {
  id: string;
  currency: string;
  method: string;
  amountMinor: number;
  receivedOn: string;
  receiptNumber: string | null;
  reference: string | null;
  reversedOn: string | null;
  tenantName: string | null;
  propertyName: string;
  unitLabel: string | null;
}

export interface DayReversal {
  id: string;
  paymentId: string;
  currency: string;
  method: string;
  amountMinor: number;
  occurredOn: string;
  reason: string;
  receivedOn: string;
  receiptNumber: string | null;
  tenantName: string | null;
  propertyName: string;
}

export interface DayExpense {
  id: string;
  currency: string;
  amountMinor: number;
  incurredOn: string;
  paidOn: string | null;
  paidWith: string | null;
  category: string;
  description: string;
  vendor: string | null;
  propertyName: string;
}

export interface DayCharge {
  id: string;
  currency: string;
  amountMinor: number;
  amountPaidMinor: number;
  dueDate: string;
  category: string;
  description: string;
  status: string;
  tenantName: string | null;
  propertyName: string;
  unitLabel: string | null;
}
