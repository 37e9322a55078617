import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, resetCore } from '../controls/testing';
import type { DayOperations } from '../lib/wire/daybook';
import type { Organization } from '../lib/wire/organization';
import { saveCashPointPdf } from './cashPointPdf';

const organization = { name: 'Agence Sud', paperSize: 'letter' } as Organization;
const empty = { date: '2024-05-03', receipts: [], reversals: [], expenses: [], charges: [] } as unknown as DayOperations;
const context = { organization, locale: 'fr', today: '2024-05-04', appVersion: '2.1.0', ownerName: 'Jean Dossou' };

afterEach(resetCore);

describe('saveCashPointPdf', () => {
  it('proposes the day and the owner in the name and sends the model', async () => {
    const fake = fakeCore({ dialog_save: () => '/tmp/x.pdf', export_cash_point_pdf: (args) => args.targetPath });
    expect(await saveCashPointPdf(empty, context)).toBe('/tmp/x.pdf');
    expect(fake.callsOf('dialog_save')).toEqual([
      { defaultPath: 'point-de-caisse-2024-05-03-jean-dossou.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ]);
    const [sent] = fake.callsOf('export_cash_point_pdf') as { model: { kind: string; paper: string; verification: unknown } }[];
    expect(sent!.model).toMatchObject({ kind: 'cash_point', paper: 'letter', verification: { amountMinor: 0, currency: 'XXX' } });
  });

  it('does nothing when the dialog is cancelled', async () => {
    const fake = fakeCore({ dialog_save: () => null });
    expect(await saveCashPointPdf(empty, context)).toBeNull();
    expect(fake.callsOf('export_cash_point_pdf')).toEqual([]);
  });
});
