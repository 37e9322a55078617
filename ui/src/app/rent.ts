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
  if (!synchronizer) return Promise.resolve({ inserted: 0, skipped: 0, closed: [] });
  return synchronizer(today, accountingStandard, locale, leases);
}
