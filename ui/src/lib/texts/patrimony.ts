import { tableFromRows } from './types';

// Patrimony figures of a property.
export const patrimonyTexts = tableFromRows([]);
