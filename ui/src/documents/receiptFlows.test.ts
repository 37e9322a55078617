import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, Refusal, resetCore, type FakeCore } from '../controls/testing';
import type { Charge } from '../lib/wire/charges';
import type { DocumentRecord } from '../lib/wire/documents';
import type { Organization } from '../lib/wire/organization';
import type { Payment } from '../lib/wire/payments';
import { exportPaymentReceipt, exportRentReceipt, ownerLines, receiptNotice, resolveLandlord } from './receiptFlows';

const organization = {
  id: 'org',
  name: 'Agence Soleil',
  legalForm: null,
  addressLine1: 'Rue 1',
  addressLine2: null,
  phone: null,
  email: null,
  registrationId: null,
  paperSize: 'a4',
  usageProfile: 'owner',
} as unknown as Organization;
const context = { organization, locale: 'fr', today: '2026-04-01', appVersion: '2.1.0' };

const property = {
  id: 'p1',
  name: 'Villa Rose',
  addressLine1: null,
  addressLine2: null,
  city: 'Cotonou',
  countryNameFr: 'Bénin',
  countryNameEn: 'Benin',
  archivedAt: '2026-03-30T00:00:00Z',
  units: [{ id: 'u1', label: 'A' }],
  archivedUnits: [],
};
const tenant = { id: 't1', firstName: 'Awa', lastName: 'Koffi', phoneE164: null, email: null, archivedAt: '2026-03-31T00:00:00Z' };
const lease = { id: 'l1', tenantId: 't1', unitId: 'u1', propertyId: 'p1', contractReference: 'BAIL-7', startsOn: '2026-01-01' };

function charge(id: string, over: Partial<Charge> = {}): Charge {
  return {
    id,
    propertyId: 'p1',
    unitId: 'u1',
    leaseId: 'l1',
    category: 'rent',
    description: `Loyer ${id}`,
    currency: 'XOF',
    amountMinor: 100_000,
    amountPaidMinor: 100_000,
    dueDate: '2026-03-05',
    periodStart: '2026-03-01',
    periodEnd: '2026-03-31',
    status: 'paid',
    ...over,
  } as Charge;
}

function payment(id: string, over: Partial<Payment> = {}): Payment {
  return {
    id,
    propertyId: 'p1',
    unitId: 'u1',
    leaseId: 'l1',
    tenantId: null,
    method: 'cash',
    currency: 'XOF',
    amountMinor: 100_000,
    prepaymentMinor: 0,
    receivedOn: '2026-03-04',
    reference: null,
    receiptNumber: `REC-${id}`,
    status: 'confirmed',
    allocations: [{ chargeId: 'rent-march', amountMinor: 100_000 }],
    reversal: null,
    ...over,
  } as Payment;
}

const saved: DocumentRecord = {
  id: 'd1',
  kind: 'payment_receipt',
  number: 'REC-1',
  label: 'x',
  filePath: '/home/awa/recu.pdf',
  sha256: null,
  bytes: 10,
  issuedOn: '2026-04-01',
  createdAt: 'c',
  paymentId: 'p',
  chargeId: null,
  leaseId: 'l1',
  reprint: false,
};

function core(handlers: Parameters<typeof fakeCore>[0] = {}): FakeCore {
  return fakeCore({
    list_properties: () => [property],
    list_tenants: (args) => (args.includeArchived ? [tenant] : []),
    list_leases: () => [lease],
    dialog_save: () => '/home/awa/recu.pdf',
    export_document_pdf: () => saved,
    ...handlers,
  });
}

afterEach(resetCore);

type Exported = { input: { model: { kind: string; sections: { type: string; label?: string; lines?: string[] }[] }; targetPath: string; paymentId?: string; chargeId?: string } };

describe('exportPaymentReceipt', () => {
  it('reads the charges of the payment’s lease, proposes the receipt’s name and sends the model', async () => {
    // Far more charges than a property listing would hold; the allocated one comes last.
    const many = Array.from({ length: 6_000 }, (_, i) => charge(`old-${i}`, { periodStart: null, periodEnd: null }));
    const fake = core({ list_charges: () => [...many, charge('rent-march')] });
    const answer = await exportPaymentReceipt(payment('1'), context);
    expect(answer).toEqual(saved);
    expect(fake.callsOf('list_charges')).toEqual([{ filter: { leaseId: 'l1', limit: 50_000 } }]);
    expect(fake.callsOf('list_tenants')).toEqual([{ includeArchived: true }]);
    expect(fake.callsOf('list_properties')).toEqual([{ includeArchived: true }]);
    expect(fake.callsOf('dialog_save')).toEqual([{ defaultPath: 'recu-REC-1.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }]);
    const [sent] = fake.callsOf('export_document_pdf') as Exported[];
    expect(sent!.input.targetPath).toBe('/home/awa/recu.pdf');
    expect(sent!.input.paymentId).toBe('1');
    expect(sent!.input.model.kind).toBe('payment_receipt');
    // The archived tenant of the lease is named; the owner profile reads no ownership.
    expect(sent!.input.model.sections[0]).toEqual({ type: 'party', label: 'Reçu de', lines: ['Awa Koffi'] });
    expect(fake.callsOf('property_ownerships')).toEqual([]);
  });

  it('answers null and sends nothing when the dialog is cancelled', async () => {
    const fake = core({ list_charges: () => [charge('rent-march')], dialog_save: () => null });
    expect(await exportPaymentReceipt(payment('1'), context)).toBeNull();
    expect(fake.callsOf('export_document_pdf')).toEqual([]);
  });

  it('fails before the dialog when the data does not support the receipt', async () => {
    const cases: [Partial<Payment>, Parameters<typeof fakeCore>[0], string][] = [
      [{ tenantId: null, leaseId: null }, {}, 'NOT_FOUND:tenant'],
      [{ propertyId: 'gone' }, {}, 'NOT_FOUND:property'],
      [{ allocations: [{ chargeId: 'elsewhere', amountMinor: 100_000 }] }, {}, 'UNKNOWN_CHARGE'],
      [{}, { export_document_pdf: () => { throw new Refusal('DOCUMENT_TARGET_NOT_PDF'); } }, 'DOCUMENT_TARGET_NOT_PDF'],
    ];
    for (const [over, handlers, code] of cases) {
      const fake = core({ list_charges: () => [charge('rent-march')], ...handlers });
      await expect(exportPaymentReceipt(payment('1', over), context)).rejects.toSatisfy(
        (error: unknown) => (error instanceof Error ? error.message : error) === code,
      );
      if (code !== 'DOCUMENT_TARGET_NOT_PDF') expect(fake.callsOf('dialog_save')).toEqual([]);
      resetCore();
    }
  });
});

describe('resolveLandlord', () => {
  const manager = { ...organization, usageProfile: 'manager' } as Organization;
  const owners = [
    { id: 'o1', displayName: 'Ancien Propriétaire', archivedAt: 'x' },
    { id: 'o2', displayName: 'Jean Dossou', archivedAt: null, addressLine1: 'Lot 9', addressLine2: '', city: 'Cotonou', phone: '+229', email: 'j@d.bj' },
  ];
  const periods = [
    { id: 'a', propertyId: 'p1', ownerId: 'o1', ownerName: '', startsOn: null, endsOn: '2026-01-31' },
    { id: 'b', propertyId: 'p1', ownerId: 'o2', ownerName: '', startsOn: '2026-02-01', endsOn: null },
  ];

  it('names the owner whose period covers the date, archived owners included', async () => {
    const fake = fakeCore({ property_ownerships: () => periods, list_owners: () => owners });
    expect(await resolveLandlord(manager, 'p1', '2026-01-31')).toEqual({ role: 'manager', landlord: { name: 'Ancien Propriétaire', lines: [] } });
    expect(await resolveLandlord(manager, 'p1', '2026-03-04')).toEqual({
      role: 'manager',
      landlord: { name: 'Jean Dossou', lines: ['Lot 9', 'Cotonou', '+229 · j@d.bj'] },
    });
    expect(fake.callsOf('list_owners')).toEqual([{ includeArchived: true }, { includeArchived: true }]);
  });

  it('refuses a date no period covers instead of taking the last period', async () => {
    fakeCore({ property_ownerships: () => [periods[0], { ...periods[1], startsOn: '2026-03-01' }], list_owners: () => owners });
    await expect(resolveLandlord(manager, 'p1', '2026-02-15')).rejects.toThrow('NOT_FOUND:owner');
    fakeCore({ property_ownerships: () => [], list_owners: () => owners });
    await expect(resolveLandlord(manager, 'p1', '2026-02-15')).rejects.toThrow('NOT_FOUND:owner');
  });

  it('loads nothing outside the manager profile', async () => {
    const fake = fakeCore({});
    expect(await resolveLandlord({ ...organization, usageProfile: 'owner_company' } as Organization, 'p1', '2026-01-01')).toEqual({
      role: 'owner_company',
      landlord: null,
    });
    expect(fake.calls).toEqual([]);
  });

  it('prints a manager’s landlord on the receipt', async () => {
    const fake = core({ list_charges: () => [charge('rent-march')], property_ownerships: () => periods, list_owners: () => owners });
    await exportPaymentReceipt(payment('1'), { ...context, organization: manager });
    const [sent] = fake.callsOf('export_document_pdf') as Exported[];
    expect(sent!.input.model.sections[2]).toEqual({ type: 'party', label: 'Bailleur', lines: ['Jean Dossou', 'Lot 9', 'Cotonou', '+229 · j@d.bj'] });
  });

  it('keeps owner lines that are not blank, untrimmed', () => {
    expect(ownerLines({ id: 'o', displayName: 'x', archivedAt: null, city: ' Porto-Novo ', registrationId: '  ', phone: null, email: 'a@b' })).toEqual([
      ' Porto-Novo ',
      'a@b',
    ]);
  });
});

describe('exportRentReceipt', () => {
  const march = charge('rent-march');
  const facts = {
    tenantId: 't1',
    allocations: [
      { chargeId: 'rent-march', paymentId: 'a', receivedOn: '2026-03-02', amountMinor: 40_000, reversed: false },
      { chargeId: 'rent-march', paymentId: 'b', receivedOn: '2026-03-09', amountMinor: 60_000, reversed: false },
      { chargeId: 'other', paymentId: 'z', receivedOn: '2026-01-09', amountMinor: 1, reversed: false },
    ],
  };
  const settling = [
    payment('b', { receivedOn: '2026-03-09', amountMinor: 60_000, allocations: [{ chargeId: 'rent-march', amountMinor: 60_000 }] }),
    payment('a', { receivedOn: '2026-03-02', amountMinor: 40_000, allocations: [{ chargeId: 'rent-march', amountMinor: 40_000 }] }),
  ];

  it('takes the settlements the tenant’s facts name and proposes the peeked number', async () => {
    const fake = core({
      tenant_facts: () => facts,
      list_payments: () => [...settling, payment('unrelated')],
      peek_rent_receipt_number: () => 'QUI-2026-000001',
      export_document_pdf: () => ({ ...saved, kind: 'rent_receipt', reprint: true, number: 'QUI-2026-000001' }),
    });
    const answer = await exportRentReceipt(march, context);
    expect(receiptNotice(answer!)).toEqual({ key: 'doc.reprinted', params: { number: 'QUI-2026-000001', path: '/home/awa/recu.pdf' } });
    expect(fake.callsOf('list_payments')).toEqual([{ filter: { propertyId: 'p1', from: '2026-03-02', to: '2026-03-09', limit: 50_000 } }]);
    expect(fake.callsOf('dialog_save')[0]).toMatchObject({ defaultPath: 'quittance-QUI-2026-000001.pdf' });
    const [sent] = fake.callsOf('export_document_pdf') as Exported[];
    expect(sent!.input.chargeId).toBe('rent-march');
    const table = sent!.input.model.sections.find((s) => s.type === 'table') as unknown as { table: { rows: string[][] } };
    expect(table.table.rows.map((row) => row[0])).toEqual(['REC-a', 'REC-b']);
  });

  it('names the file by period when the peek fails, and shows a first save as generated', async () => {
    const fake = core({
      tenant_facts: () => facts,
      list_payments: () => settling,
      peek_rent_receipt_number: () => {
        throw new Refusal('NOT_FOUND:charge');
      },
    });
    const answer = await exportRentReceipt(march, context);
    expect(fake.callsOf('dialog_save')[0]).toMatchObject({ defaultPath: 'quittance-2026-03.pdf' });
    expect(receiptNotice(answer!)).toEqual({ key: 'doc.generated', params: { path: '/home/awa/recu.pdf' } });
  });

  it('leaves a reversed payment out, and then refuses the receipt', async () => {
    const fake = core({
      tenant_facts: () => facts,
      list_payments: () => [{ ...settling[0]!, status: 'reversed' }, settling[1]!],
      peek_rent_receipt_number: () => '',
    });
    await expect(exportRentReceipt(march, context)).rejects.toThrow('SETTLEMENTS_MISMATCH');
    expect(fake.callsOf('dialog_save')).toEqual([]);
  });

  it('cannot name the tenant of a rent without lease', async () => {
    core({ peek_rent_receipt_number: () => '' });
    await expect(exportRentReceipt({ ...march, leaseId: null }, context)).rejects.toThrow('NOT_FOUND:tenant');
  });
});
