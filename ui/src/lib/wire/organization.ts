// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

export interface OrganizationInput {
  name: string;
  legalForm?: string | null;
  countryCode: string;
  reportingCurrency: string;
  accountingStandard: string;
  fiscalYearStartMonth?: number;
  locale?: string;
  timeZone?: string;
  addressLine1?: string | null;
  addressLine2?: string | null;
  phone?: string | null;
  email?: string | null;
  registrationId?: string | null;
  paperSize?: string;
}

export interface ProfileInput {
  usageProfile: string;
  managementVatBasisPoints?: number | null;
}

/** The organization record. */
export interface Organization {
  id: string;
  name: string;
  legalForm: string | null;
  countryCode: string;
  reportingCurrency: string;
  accountingStandard: string;
  fiscalYearStartMonth: number;
  locale: string;
  timeZone: string;
  addressLine1: string | null;
  addressLine2: string | null;
  phone: string | null;
  email: string | null;
  registrationId: string | null;
  paperSize: string;
  logoPath: string | null;
  signaturePath: string | null;
  stampPath: string | null;
  createdAt: string;
  updatedAt: string;
  usageProfile: string;
  profileConfirmedAt: string | null;
  managementVatBasisPoints: number;
}
