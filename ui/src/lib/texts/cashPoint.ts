import { tableFromRows } from './types';

// The cash point report and the period selector.
export const cashPointTexts = tableFromRows([]);
