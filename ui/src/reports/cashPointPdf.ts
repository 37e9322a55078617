// Saving the day's cash report as a PDF: the model built from the day's
// operations, a file chosen by the user, the core's export. A cancelled
// dialog does nothing.

import { askSavePath } from '../controls/dialogs';
import { api } from '../lib/api';
import type { DayOperations } from '../lib/wire/daybook';
import type { Organization } from '../lib/wire/organization';
import { applicationLabel, buildCashPointModel, cashPointDocumentItems, cashPointPdfFileName, cashPointTotals } from './cashPoint';

export interface CashPointPdfContext {
  readonly organization: Organization;
  readonly locale: 'fr' | 'en' | string;
  readonly today: string;
  readonly appVersion: string;
  /** The owner's name when the owner filter is active. */
  readonly ownerName?: string | null;
}

/** The path written, or null when the user cancelled the file choice. */
export async function saveCashPointPdf(
  operations: DayOperations,
  context: CashPointPdfContext,
  onWriting?: () => void,
): Promise<string | null> {
  const model = buildCashPointModel({
    locale: context.locale,
    paper: context.organization.paperSize,
    organization: context.organization,
    date: operations.date,
    totals: cashPointTotals(operations.date, operations),
    ...cashPointDocumentItems(operations),
    today: context.today,
    appLabel: applicationLabel(context.appVersion),
    ownerName: context.ownerName ?? null,
  });
  const target = await askSavePath(cashPointPdfFileName(context.locale, operations.date, context.ownerName), 'PDF', 'pdf');
  if (!target) return null;
  onWriting?.();
  return api.exportCashPointPdf(model, target);
}
