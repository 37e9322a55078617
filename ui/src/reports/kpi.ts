// Per-property indicators of the reports screen: the potential rent of the active leases and the
// operating result brought to a year, with the patrimony figures they give.
import { incomeStatement, type StatementLine } from '../../vodedud-core/accounting/statements';
import { daysBetween } from '../../vodedud-core/dates';
import { patrimonyFigures, type PatrimonyFigures, type PatrimonyValues } from '../../vodedud-core/patrimony';

/** The result of a period brought to 365 days, rounded to the nearest integer (halves upward). */
export function annualised(amountMinor: number, periodDays: number): number {
  if (periodDays <= 0) return 0;
  return Math.floor((amountMinor * 365) / periodDays + 0.5);
}

export interface KpiProperty extends PatrimonyValues {
  readonly id: string;
  readonly name: string;
  readonly currency: string;
}

export interface KpiLease {
  readonly propertyId: string;
  readonly status: string;
  readonly monthlyRentMinor: number;
}

export interface PropertyKpi {
  readonly property: KpiProperty;
  readonly annualRentMinor: number;
  readonly annualIncomeMinor: number;
  readonly figures: PatrimonyFigures;
}

/** One record per property, in the order given. */
export function propertyKpis(
  properties: readonly KpiProperty[],
  leases: readonly KpiLease[],
  lines: readonly StatementLine[],
  period: { start: string; end: string },
  standard: string,
  ownerId: string | null,
): PropertyKpi[] {
  const days = daysBetween(period.start, period.end) + 1;
  // The lines of each property, in their order: each statement reads its property's lines rather
  // than the whole journal again. The first statement reads them all, which checks every line as
  // a statement over the whole journal does.
  const byProperty = new Map<string, StatementLine[]>();
  for (const line of lines) {
    if (line.propertyId === null) continue;
    let own = byProperty.get(line.propertyId);
    if (own === undefined) byProperty.set(line.propertyId, (own = []));
    own.push(line);
  }
  return properties.map((property, index) => {
    const annualRentMinor = leases
      .filter((lease) => lease.propertyId === property.id && lease.status === 'active')
      .reduce((sum, lease) => sum + 12 * lease.monthlyRentMinor, 0);
    const own = index === 0 ? lines : (byProperty.get(property.id) ?? []);
    const statement = incomeStatement(own, period, standard, { propertyId: property.id, ownerId }).find(
      (s) => s.currency === property.currency,
    );
    const annualIncomeMinor = statement ? annualised(statement.netOperatingIncomeMinor, days) : 0;
    return {
      property,
      annualRentMinor,
      annualIncomeMinor,
      figures: patrimonyFigures(property, annualRentMinor, annualIncomeMinor),
    };
  });
}
