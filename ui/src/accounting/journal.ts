// How the journal screens name their export and show an account: the codes of the current
// standard, with the code a line was posted under when the standard changed since.
import { chartOfAccounts, type LocalizedText } from '../../vodedud-core/accounting/charts';
import { fileNameSlug } from '../../vodedud-core/slug';
import type { Language } from '../lib/i18n';

/** "journal-<organization>[-<owner slug>]-<start>_<end>.csv"; runs of other characters than ASCII letters, digits, "_" and "-" become "_". */
export function journalFileName(
  organizationName: string,
  period: { start: string; end: string },
  ownerName?: string | null,
): string {
  const name = organizationName.replace(/[^A-Za-z0-9_-]+/g, '_');
  const owner = ownerName && ownerName.trim() !== '' ? `-${fileNameSlug(ownerName)}` : '';
  return `journal-${name}${owner}-${period.start}_${period.end}.csv`;
}

/** Every role of the standard's chart with its code, as the export takes it. */
export function accountCodesOf(standard: string): Record<string, string> {
  const codes: Record<string, string> = {};
  for (const account of chartOfAccounts(standard)) codes[account.role] = account.code;
  return codes;
}

export interface ShownAccount {
  code: string;
  name: string;
  /** The code stored on the line when it differs from the current one, else null. */
  postedCode: string | null;
}

const charts = new Map<string, Map<string, { code: string; name: LocalizedText }>>();

function chartMap(standard: string) {
  let chart = charts.get(standard);
  if (!chart) {
    chart = new Map(chartOfAccounts(standard).map((a) => [a.role as string, { code: a.code, name: a.name }]));
    charts.set(standard, chart);
  }
  return chart;
}

/** The account of a line in the current standard; a role the chart lacks keeps its stored code and its own name. */
export function shownAccount(
  standard: string,
  language: Language,
  line: { role: string; accountCode: string },
): ShownAccount {
  const account = chartMap(standard).get(line.role);
  if (!account) return { code: line.accountCode, name: line.role, postedCode: null };
  return {
    code: account.code,
    name: account.name[language],
    postedCode: account.code !== line.accountCode ? line.accountCode : null,
  };
}
