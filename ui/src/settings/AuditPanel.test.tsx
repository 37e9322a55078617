// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { fakeCore, Refusal, resetCore, type FakeCore } from '../controls/testing';
import type { AuditEvent } from '../lib/wire/audit';
import { auditExportName, AuditPanel } from './AuditPanel';
import { appContext, organization, WithApp } from './testContext';

vi.setConfig({ testTimeout: 30_000 });

let core: FakeCore;
afterEach(() => {
  cleanup();
  resetCore();
});

async function settle() {
  await act(async () => { for (let i = 0; i < 8; i += 1) await Promise.resolve(); });
}

function events(total: number): AuditEvent[] {
  return Array.from({ length: total }, (_, i) => ({
    id: total - i, entityType: 'payment', entityId: null, action: 'recorded', actor: 'local_user',
    occurredAt: '2026-03-01T09:00:00.000Z', detailsJson: '{"amountMinor":100,"currency":"XOF"}', entityCurrency: null, entityLabel: null,
  }));
}

// A core whose listing pages through `total` events.
function listing(total: number) {
  const all = events(total);
  return (args: Record<string, unknown>) => {
    const f = args.filter as { offset: number; limit: number };
    return { events: all.slice(f.offset, f.offset + f.limit), total, entityTypes: ['payment', 'tenant'] };
  };
}

function mount(handlers: Parameters<typeof fakeCore>[0], org = organization()) {
  const setError = vi.fn();
  const setMessage = vi.fn();
  core = fakeCore(handlers);
  render(
    <WithApp value={appContext(org)}>
      <AuditPanel setError={setError} setMessage={setMessage} />
    </WithApp>,
  );
  return { setError, setMessage };
}

const pager = () => document.querySelector('.audit-pager [aria-live]')?.textContent ?? null;

test('pages of 100 with their ranges; no pager at exactly 100', async () => {
  mount({ list_audit_events: listing(250) });
  await settle();
  expect(core.callsOf('list_audit_events')[0]).toEqual({ filter: { entityType: null, from: null, to: null, offset: 0, limit: 100 } });
  expect(document.querySelectorAll('.audit-table tbody tr')).toHaveLength(100);
  const ranges = [pager()];
  for (let i = 0; i < 2; i += 1) {
    fireEvent.click(screen.getByRole('button', { name: 'Page suivante' }));
    await settle();
    ranges.push(pager());
  }
  expect(ranges).toEqual(['1–100 sur 250', '101–200 sur 250', '201–250 sur 250']);
  expect((screen.getByRole('button', { name: 'Page suivante' }) as HTMLButtonElement).disabled).toBe(true);
  cleanup();
  mount({ list_audit_events: listing(100) });
  await settle();
  expect(document.querySelector('.audit-pager')).toBeNull();
});

test('an answer that arrives after a filter change is dropped', async () => {
  const pending: ((value: unknown) => void)[] = [];
  mount({ list_audit_events: () => new Promise((resolve) => pending.push(resolve)) });
  await settle();
  fireEvent.change(screen.getByRole('combobox'), { target: { value: '' } });
  fireEvent.change(document.querySelector('.audit-filters .date-input input')!, { target: { value: '2026-03-01' } });
  await settle();
  expect(core.callsOf('list_audit_events').at(-1)).toMatchObject({ filter: { from: '2026-03-01', offset: 0 } });
  pending.at(-1)!({ events: [], total: 0, entityTypes: [] });
  await settle();
  pending[0]!({ events: events(3), total: 3, entityTypes: ['payment'] });
  await settle();
  expect(document.querySelectorAll('.audit-table tbody tr')).toHaveLength(0);
  expect(screen.getByText('Aucun événement pour ce filtre.')).toBeTruthy();
});

test('the export: its default name, the cap of 100,000 and the notice when it is reached', async () => {
  expect(auditExportName('Agence Horizon / Lomé')).toBe('journal-audit-Agence_Horizon_Lom_.csv');
  let written = '';
  const { setMessage, setError } = mount({
    list_audit_events: (args) => {
      const f = args.filter as { limit: number };
      return { events: events(Math.min(f.limit, 3)), total: f.limit === 100_000 ? 100_001 : 3, entityTypes: ['payment'] };
    },
    dialog_save: () => '/tmp/audit.csv',
    write_text_file: (args) => {
      written = String(args.text);
      return written.length;
    },
  }, organization({ name: 'Agence Horizon / Lomé' }));
  await settle();
  fireEvent.click(screen.getByRole('button', { name: /Exporter/ }));
  await settle();
  expect(core.callsOf('dialog_save')[0]).toEqual({ defaultPath: 'journal-audit-Agence_Horizon_Lom_.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] });
  expect(core.callsOf('list_audit_events').at(-1)).toEqual({ filter: { entityType: null, from: null, to: null, offset: 0, limit: 100_000 } });
  expect(written.startsWith('\uFEFFDate et heure;Fuseau;')).toBe(true);
  expect(written.split('\n')).toHaveLength(5);
  expect(setMessage).toHaveBeenLastCalledWith(
    'Seuls les 3 événements les plus récents sur 100001 ont été exportés : resserrez les dates.');
  expect(setError).toHaveBeenLastCalledWith(null);
});

test('a refused write goes to the error notice; a cancelled dialog does nothing', async () => {
  let answer: string | null = null;
  const { setError, setMessage } = mount({
    list_audit_events: listing(3),
    dialog_save: () => answer,
    write_text_file: () => { throw new Refusal('INVARIANT:TEXT_TARGET_EXTENSION'); },
  });
  await settle();
  fireEvent.click(screen.getByRole('button', { name: /Exporter/ }));
  await settle();
  expect(core.callsOf('write_text_file')).toEqual([]);
  answer = '/tmp/audit.txt';
  fireEvent.click(screen.getByRole('button', { name: /Exporter/ }));
  await settle();
  expect(setError).toHaveBeenLastCalledWith('INVARIANT:TEXT_TARGET_EXTENSION');
  expect(setMessage).not.toHaveBeenCalled();
});
