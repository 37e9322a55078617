// How far ahead the charges screen issues rent: a number of days from today, or the end of the
// fiscal year that contains today.
import { addDays, fiscalYear } from '../../vodedud-core/dates';

export const issueHorizons = ['7', '30', '90', 'fiscal'] as const;
export type IssueHorizon = (typeof issueHorizons)[number];
export const DEFAULT_HORIZON: IssueHorizon = '30';

/** The last day rent is issued through for a horizon (a fiscal start month out of 1..12 counts as January). */
export function issueThrough(today: string, horizon: IssueHorizon, fiscalYearStartMonth: number | null | undefined): string {
  if (horizon === 'fiscal') {
    const month = Number.isInteger(fiscalYearStartMonth) && fiscalYearStartMonth! >= 1 && fiscalYearStartMonth! <= 12 ? fiscalYearStartMonth! : 1;
    return fiscalYear(month, today).end;
  }
  return addDays(today, Number(horizon));
}
