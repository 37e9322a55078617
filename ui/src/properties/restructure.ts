// The restructure assistant's decisions turned into its steps, its checks and the one request it
// sends: towards multi (the existing unit, the fate of its lease, the new units) or towards single
// (the kept unit, the fate of the others).
import { parseMoney } from '../../vodedud-core/money';
import type { ChargeCancellation } from '../lib/wire/charges';
import type { Lease } from '../lib/wire/leases';
import type { Property, RestructureInput, UnitInput } from '../lib/wire/properties';

export type RestructureStep = 'type' | 'existing' | 'lease' | 'units' | 'recap' | 'keep' | 'others' | 'single-type';

/** The steps of the assistant for a property, in order. */
export function restructureSteps(property: Property, leases: readonly Lease[]): RestructureStep[] {
  if (property.category === 'single') {
    const existing = property.units[0];
    const leased = existing !== undefined && activeLeasesOf(property, leases).some((l) => l.unitId === existing.id);
    return leased ? ['type', 'existing', 'lease', 'units', 'recap'] : ['type', 'existing', 'units', 'recap'];
  }
  return property.units.length > 1 ? ['keep', 'others', 'single-type', 'recap'] : ['keep', 'single-type', 'recap'];
}

/** The active leases on the property's active units, in the order of the lease list. */
export function activeLeasesOf(property: Property, leases: readonly Lease[]): Lease[] {
  const units = new Set(property.units.map((u) => u.id));
  return leases.filter((l) => l.status === 'active' && units.has(l.unitId));
}

/** Whether the labels, trimmed and lower-cased, all differ. */
export function labelsDistinct(labels: readonly string[]): boolean {
  const seen = new Set(labels.map((l) => l.trim().toLowerCase()));
  return seen.size === labels.length;
}

/** An area as typed: its first "," read as "."; blank or not a number gives null. */
export function areaOf(text: string): number | null {
  const t = text.trim().replace(',', '.');
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

const amountOf = (text: string, currency: string, language?: string): number | null =>
  text.trim() === '' ? null : parseMoney(text, currency, language).amountMinor;

export interface UnitTexts {
  label: string;
  unitType: string;
  rentText: string;
  depositText: string;
  areaText: string;
}

export interface NewUnitRow extends UnitTexts {
  status: 'vacant' | 'unavailable';
}

export interface ToMultiChoices {
  targetType: string;
  existing: UnitTexts;
  /** The existing unit's active lease with its decision; none when the unit is not let. */
  lease: { id: string; decision: 'keep' | 'end'; endedOn: string; cancellations: ChargeCancellation[] | null } | null;
  rows: readonly NewUnitRow[];
}

/** The request towards multi; the money texts are read in the property's currency (throws the library's code). */
export function buildToMultiInput(property: Property, choices: ToMultiChoices, language?: string): RestructureInput {
  const unit = property.units[0];
  const currency = property.currency;
  const lease = choices.lease;
  const endLease =
    lease && lease.decision === 'end' && lease.cancellations
      ? { leaseId: lease.id, endedOn: lease.endedOn, cancellations: lease.cancellations }
      : null;
  const newUnits: UnitInput[] = choices.rows.map((row) => ({
    label: row.label.trim(),
    unitType: row.unitType,
    occupancyStatus: row.status,
    monthlyRentMinor: amountOf(row.rentText, currency, language),
    securityDepositMinor: amountOf(row.depositText, currency, language) ?? 0,
    surfaceM2: areaOf(row.areaText),
  }));
  return {
    propertyId: property.id,
    targetPropertyType: choices.targetType,
    existingUnits: unit
      ? [{
          unitId: unit.id,
          label: choices.existing.label.trim(),
          unitType: choices.existing.unitType,
          leaseDecision: lease ? lease.decision : null,
          endLease,
          monthlyRentMinor: amountOf(choices.existing.rentText, currency, language),
          securityDepositMinor: amountOf(choices.existing.depositText, currency, language),
          surfaceM2: areaOf(choices.existing.areaText),
        }]
      : [],
    newUnits,
  };
}

export interface ToSingleChoices {
  targetType: string;
  keepUnitId: string;
  /** The fate chosen for each other unit; a unit with history is archived whatever was chosen. */
  fates: { readonly [unitId: string]: 'delete' | 'archive' };
  rename: boolean;
}

/** The request towards single: the other units in the property's unit order. */
export function buildToSingleInput(property: Property, choices: ToSingleChoices): RestructureInput {
  const others = property.units.filter((u) => u.id !== choices.keepUnitId);
  const deleted = (id: string, history: boolean) => !history && (choices.fates[id] ?? 'delete') === 'delete';
  return {
    propertyId: property.id,
    targetPropertyType: choices.targetType,
    keepUnitId: choices.keepUnitId,
    keptUnitLabel: choices.rename ? property.name : null,
    deleteUnitIds: others.filter((u) => deleted(u.id, u.hasHistory)).map((u) => u.id),
    archiveUnitIds: others.filter((u) => !deleted(u.id, u.hasHistory)).map((u) => u.id),
  };
}
