import { afterFileReplaced } from '../lib/fileChange';
import type { RentSyncOutcome } from '../controls/context';

export type RentSynchronizer = (
  today: string,
  accountingStandard: string,
  locale: string,
  leases?: unknown[],
) => Promise<RentSyncOutcome>;

let synchronizer: RentSynchronizer | null = null;

/** The charges area installs its rent synchronisation here. */
export function setRentSynchronizer(fn: RentSynchronizer | null): void {
  synchronizer = fn;
}

/** Generates the rent charges due up to today; nothing to do while no synchronisation is installed. */
export function synchronizeRent(
  today: string,
  accountingStandard: string,
  locale: string,
  leases?: unknown[],
): Promise<RentSyncOutcome> {
  const run = synchronizer;
  if (!run) return Promise.resolve({ inserted: 0, skipped: 0, closed: [] });
  // The timers' synchronisation never writes while the database file is being replaced.
  return afterFileReplaced().then(() => run(today, accountingStandard, locale, leases));
}
