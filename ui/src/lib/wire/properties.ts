// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { EndLeaseInput } from './leases';

export interface PatrimonyInput {
  acquisitionDate?: string | null;
  acquisitionCostMinor?: number | null;
  acquisitionFeesMinor?: number | null;
  worksMinor?: number | null;
  currentValueMinor?: number | null;
  valuationDate?: string | null;
}

export interface UnitInput {
  label: string;
  unitType?: string | null;
  occupancyStatus?: string | null;
  monthlyRentMinor?: number | null;
  securityDepositMinor?: number | null;
  surfaceM2?: number | null;
}

export interface ImportUnitRow {
  line: number;
  propertyId: string;
  input: UnitInput;
}

export interface PropertyInput {
  name: string;
  category: string;
  propertyType: string;
  addressLine1?: string | null;
  addressLine2?: string | null;
  city: string;
  cityGeonameid?: number | null;
  admin1Name?: string | null;
  countryCode: string;
  currency: string;
  acquisitionDate?: string | null;
  acquisitionCostMinor?: number | null;
  currentValueMinor?: number | null;
  valuationDate?: string | null;
  notes?: string | null;
  units?: UnitInput[];
}

export interface ImportPropertyRow {
  line: number;
  ownerId?: string | null;
  input: PropertyInput;
}

export interface Unit {
  id: string;
  propertyId: string;
  label: string;
  unitType: string;
  occupancyStatus: string;
  monthlyRentMinor: number | null;
  securityDepositMinor: number;
  surfaceM2: number | null;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  /** In the property list only; a unit read by id answers false. */
  hasHistory: boolean;
}

export interface Property {
  id: string;
  organizationId: string;
  name: string;
  category: string;
  propertyType: string;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string;
  cityGeonameid: number | null;
  admin1Name: string | null;
  admin1NameFr: string | null;
  countryCode: string;
  countryNameFr: string | null;
  countryNameEn: string | null;
  currency: string;
  acquisitionDate: string | null;
  acquisitionCostMinor: number | null;
  acquisitionFeesMinor: number | null;
  worksMinor: number | null;
  currentValueMinor: number | null;
  valuationDate: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  hasHistory: boolean;
  units: Unit[];
  archivedUnits: Unit[];
  structureIssue: string | null;
  ownerId: string | null;
  ownerName: string | null;
}

export interface UnitTypeCorrection {
  unitId: string;
  unitType: string;
}

export interface PropertyUpdateInput {
  name: string;
  category: string;
  propertyType: string;
  addressLine1?: string | null;
  addressLine2?: string | null;
  city: string;
  cityGeonameid?: number | null;
  admin1Name?: string | null;
  countryCode: string;
  currency: string;
  notes?: string | null;
  /** Read for a multi-unit property only; null is refused. */
  unitTypeCorrections?: UnitTypeCorrection[];
}

export interface DeleteOutcome {
  deleted: boolean;
  archived: boolean;
}

/** What becomes of a unit of a single property turned multi-unit. */
export interface RestructuredUnit {
  unitId: string;
  label: string;
  unitType: string;
  monthlyRentMinor?: number | null;
  securityDepositMinor?: number | null;
  surfaceM2?: number | null;
  /** For a unit with an active lease: "keep" it on this unit, or "end" it with `endLease`. */
  leaseDecision?: 'keep' | 'end' | null;
  endLease?: EndLeaseInput | null;
}

/** The change of a property's category: towards multi or towards single. */
export interface RestructureInput {
  propertyId: string;
  targetPropertyType: string;
  existingUnits?: RestructuredUnit[];
  newUnits?: UnitInput[];
  keepUnitId?: string | null;
  keptUnitLabel?: string | null;
  deleteUnitIds?: string[];
  archiveUnitIds?: string[];
}

export interface StructureIssue {
  propertyId: string;
  name: string;
  category: string;
  propertyType: string;
  code: string;
  activeUnits: number;
}
