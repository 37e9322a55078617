import { tableFromRows } from './types';

// Statements, consolidation and the reports' figures.
export const statementTexts = tableFromRows([]);
