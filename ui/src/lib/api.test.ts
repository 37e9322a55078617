import { afterEach, describe, expect, it } from 'vitest';
import { api, dialogOpen, dialogSave, errorText, invoke, setInvokeTransport, textPair, windowDestroy } from './api';

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

function fakeTransport(status = 200, answer = 'null'): Sent[] {
  const sent: Sent[] = [];
  setInvokeTransport(async (url, init) => {
    sent.push({ url, method: init.method, headers: init.headers, body: JSON.parse(init.body) });
    return { status, text: async () => answer };
  });
  return sent;
}

afterEach(() => setInvokeTransport(null));

describe('invoke', () => {
  it('posts the argument object as JSON to /invoke/<name>', async () => {
    const sent = fakeTransport(200, '{"a":1}');
    await expect(invoke('list_tenants', { x: 'y', skipped: undefined })).resolves.toEqual({ a: 1 });
    expect(sent).toEqual([
      { url: '/invoke/list_tenants', method: 'POST', headers: { 'Content-Type': 'application/json' }, body: { x: 'y' } },
    ]);
  });
  it('rejects with the error text of a 400 answer, unchanged', async () => {
    fakeTransport(400, 'INVARIANT:REQUIRED:lastName|détail é');
    await expect(invoke('create_tenant', {})).rejects.toBe('INVARIANT:REQUIRED:lastName|détail é');
  });
  it('rejects an unknown command with its own text', async () => {
    fakeTransport(404, 'whatever');
    await expect(invoke('Bootstrap')).rejects.toBe('Command Bootstrap not found');
  });
  it('sends an empty object for a command without arguments', async () => {
    const sent = fakeTransport();
    await api.listTenants();
    expect(sent[0]!.body).toEqual({});
  });
});

describe('errorText', () => {
  it.each([
    ['LOCKED', 'LOCKED'],
    [new Error('x'), 'x'],
    [5, '5'],
    [null, 'null'],
    [{ message: 'm' }, 'm'],
  ])('errorText(%s) = %j', (value, text) => {
    expect(errorText(value)).toBe(text);
  });
  it('builds text pairs', () => {
    expect(textPair('Oui', 'Yes')).toEqual({ fr: 'Oui', en: 'Yes' });
  });
});

describe('api wrappers', () => {
  it('has one camel-case member per command', () => {
    expect(Object.keys(api)).toHaveLength(112);
    for (const name of Object.keys(api)) expect(name).toMatch(/^[a-z][A-Za-z0-9]*$/);
  });

  const cases: [string, () => Promise<unknown>, string, unknown][] = [
    ['listProperties()', () => api.listProperties(), 'list_properties', { includeArchived: false }],
    ['listProperties(true)', () => api.listProperties(true), 'list_properties', { includeArchived: true }],
    ['listOwners()', () => api.listOwners(), 'list_owners', { includeArchived: false }],
    ['tenantFacts empty owner', () => api.tenantFacts('t1', ''), 'tenant_facts', { tenantId: 't1', ownerId: null }],
    ['tenantFacts no owner', () => api.tenantFacts('t1'), 'tenant_facts', { tenantId: 't1', ownerId: null }],
    ['tenantFacts owner', () => api.tenantFacts('t1', 'o1'), 'tenant_facts', { tenantId: 't1', ownerId: 'o1' }],
    ['allTenantFacts', () => api.allTenantFacts(''), 'all_tenant_facts', { ownerId: null }],
    ['dayOperations', () => api.dayOperations('2026-01-05', ''), 'day_operations', { date: '2026-01-05', ownerId: null }],
    ['dashboardSummary', () => api.dashboardSummary({ start: '2026-01-01', end: '2026-01-31' }, '2026-01-05', null),
      'dashboard_summary', { period: { start: '2026-01-01', end: '2026-01-31' }, asOf: '2026-01-05', ownerId: null }],
    ['listTimeZones empty text', () => api.listTimeZones(''), 'list_time_zones', { countryCode: '' }],
    ['listTimeZones none', () => api.listTimeZones(), 'list_time_zones', { countryCode: null }],
    ['saveFormDraft without label', () => api.saveFormDraft('k', '{}'), 'save_form_draft', { key: 'k', payload: '{}' }],
    ['saveFormDraft with label', () => api.saveFormDraft('k', '[]', 'Nouveau bail'), 'save_form_draft',
      { key: 'k', payload: '[]', label: 'Nouveau bail' }],
    ['saveFormDraft null label', () => api.saveFormDraft('k', '1', null), 'save_form_draft', { key: 'k', payload: '1', label: null }],
    ['getFormDraft', () => api.getFormDraft('tenant:new'), 'get_form_draft', { key: 'tenant:new' }],
    ['listFormDrafts', () => api.listFormDrafts(), 'list_form_drafts', {}],
    ['deleteFormDraft', () => api.deleteFormDraft('tenant:new'), 'delete_form_draft', { key: 'tenant:new' }],
    ['clearFormDrafts', () => api.clearFormDrafts(), 'clear_form_drafts', {}],
    ['checkForUpdates()', () => api.checkForUpdates(), 'check_for_updates', { trigger: 'manual' }],
    ['checkForUpdates(startup)', () => api.checkForUpdates('startup'), 'check_for_updates', { trigger: 'startup' }],
    ['createProperty', () => api.createProperty({ name: 'A' } as never), 'create_property', { input: { name: 'A' }, ownerId: null }],
    ['listMandates()', () => api.listMandates(), 'list_mandates', { ownerId: null }],
    ['listOwnerClosings()', () => api.listOwnerClosings(), 'list_owner_closings', { ownerId: null }],
    ['listCharges()', () => api.listCharges(), 'list_charges', { filter: {} }],
    ['listPayments()', () => api.listPayments(), 'list_payments', { filter: {} }],
    ['listExpenses()', () => api.listExpenses(), 'list_expenses', { filter: {} }],
    ['listJournal()', () => api.listJournal(), 'list_journal', { filter: {} }],
    ['listJournal({}, true)', () => api.listJournal({}, true), 'list_journal', { filter: {}, compact: true }],
    ['listJournal(filter, page)', () => api.listJournal({ from: '2026-01-01' }, { offset: 100, limit: 100 }), 'list_journal',
      { filter: { from: '2026-01-01' }, page: { offset: 100, limit: 100 } }],
    ['journalSums(period)', () => api.journalSums({ start: '2024-01-01', end: '2024-12-31' }), 'journal_sums', { period: { start: '2024-01-01', end: '2024-12-31' } }],
    ['listAuditEvents()', () => api.listAuditEvents(), 'list_audit_events', { filter: {} }],
    ['listDocuments()', () => api.listDocuments(), 'list_documents', { filter: {} }],
    ['exportJournalCsv()', () => api.exportJournalCsv(), 'export_journal_csv', { filter: {}, targetPath: null, accountCodes: null }],
    ['searchCities', () => api.searchCities('BJ', 'coto'), 'search_cities', { countryCode: 'BJ', query: 'coto', limit: 20 }],
    ['backupDatabase()', () => api.backupDatabase(), 'backup_database', { targetDir: null }],
    ['inspectBackup', () => api.inspectBackup('/b.sqlite', ''), 'inspect_backup', { path: '/b.sqlite', password: null }],
    ['restoreBackup', () => api.restoreBackup('/b.sqlite', '', true), 'restore_backup',
      { path: '/b.sqlite', password: null, acknowledged: true }],
    ['createTenant', () => api.createTenant({ lastName: 'Doe' } as never), 'create_tenant', { input: { lastName: 'Doe' } }],
    ['updateTenant', () => api.updateTenant('t1', { lastName: 'Doe' } as never), 'update_tenant',
      { tenantId: 't1', input: { lastName: 'Doe' } }],
    ['ownerStatementData', () => api.ownerStatementData('o', 'XOF', '2026-01-01', '2026-01-31'), 'owner_statement_data',
      { ownerId: 'o', currency: 'XOF', periodStart: '2026-01-01', periodEnd: '2026-01-31' }],
    ['reassignmentPreview', () => api.reassignmentPreview('p'), 'reassignment_preview', { propertyId: 'p' }],
    ['changeDatabasePassword', () => api.changeDatabasePassword('a', 'b'), 'change_database_password',
      { currentPassword: 'a', newPassword: 'b' }],
    ['bootstrap', () => api.bootstrap(), 'bootstrap', {}],
    ['dialogSave', () => dialogSave({ defaultPath: 'x.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }), 'dialog_save',
      { defaultPath: 'x.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }],
    ['dialogOpen', () => dialogOpen({ title: 'T' }), 'dialog_open', { title: 'T' }],
    ['windowDestroy', () => windowDestroy(), 'window_destroy', {}],
  ];
  it.each(cases)('%s sends %s with its arguments', async (_label, run, command, body) => {
    const sent = fakeTransport();
    await run();
    expect(sent).toHaveLength(1);
    expect(sent[0]!.url).toBe('/invoke/' + command);
    expect(sent[0]!.body).toEqual(body);
  });

  it('passes a rejection through unchanged', async () => {
    fakeTransport(400, 'LOCKED');
    await expect(api.listTenants()).rejects.toBe('LOCKED');
  });
});
