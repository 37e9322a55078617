// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { fakeCore, Refusal, resetCore, type FakeCore } from '../controls/testing';
import {
  DRAFT_SAVE_DELAY_MS,
  DraftNotice,
  flushFormDrafts,
  forgetFormDraft,
  formatSavedAt,
  readFormDraft,
  SMOKE_DRAFT_EVENT,
  useFormDraft,
  type FormDraftState,
} from './drafts';
import { LOCALE_STORAGE_KEY, rememberLocale, storedLocale } from '../lib/locale';
import { whileFileReplaced } from '../lib/fileChange';
import { synchronizeRent, setRentSynchronizer } from './rent';

afterEach(() => {
  cleanup();
  resetCore();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

interface Tenant {
  lastName: string;
  notes: string;
}
const blankTenant: Tenant = { lastName: '', notes: '' };
const isBlank = (t: Tenant) => t.lastName.trim() === '' && t.notes.trim() === '';

let setTenant: (t: Tenant) => void = () => undefined;
let hook: FormDraftState;
const restored: unknown[] = [];

/** A form whose state is a tenant; `draftKey` is unique per test (forget times are kept per key). */
function TenantForm({ draftKey, label = 'Nouveau locataire', initial = blankTenant }: { draftKey: string; label?: string; initial?: Tenant }) {
  const [tenant, set] = useState<Tenant>(initial);
  setTenant = set;
  hook = useFormDraft({
    key: draftKey,
    label,
    value: tenant,
    onRestore: (value) => {
      restored.push(value);
      set(value);
    },
    isBlank,
  });
  return (
    <DraftNotice
      draft={hook}
      locale="en"
      onDiscard={() => {
        set(blankTenant);
        hook.forget();
      }}
    />
  );
}

const stored = (key: string, payload: string) => ({
  key, payload, label: 'Nouveau locataire', createdAt: '2021-03-01T08:00:00.000Z', updatedAt: '2021-03-02T09:30:00.000Z',
});

function core(handlers: Parameters<typeof fakeCore>[0] = {}): FakeCore {
  return fakeCore({
    get_form_draft: () => null,
    save_form_draft: (args) => ({ ...args, createdAt: '2021-03-05T10:00:00.000Z', updatedAt: '2021-03-05T10:00:00.000Z' }),
    delete_form_draft: () => true,
    ...handlers,
  });
}

async function settle(ms = 0) {
  await act(async () => { await vi.advanceTimersByTimeAsync(ms); });
}

beforeEach(() => {
  restored.length = 0;
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

test('a change is saved 700 ms after the last change, once, with the label', async () => {
  const c = core();
  render(<TenantForm draftKey="t:save" />);
  await settle();
  expect(c.callsOf('get_form_draft')).toEqual([{ key: 't:save' }]);
  act(() => setTenant({ lastName: 'K', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS - 100);
  act(() => setTenant({ lastName: 'Ko', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS - 1);
  expect(c.callsOf('save_form_draft')).toEqual([]);
  await settle(1);
  expect(c.callsOf('save_form_draft')).toEqual([
    { key: 't:save', payload: '{"lastName":"Ko","notes":""}', label: 'Nouveau locataire' },
  ]);
  expect(hook.savedAt).toBe('2021-03-05T10:00:00.000Z');
  expect(screen.getByText(/^Draft kept \(/).textContent).toMatch(/^Draft kept \(on 2021-03-05 at \d\d:\d\d\): you can switch/);
  // The same state again (a new object) is not sent again.
  act(() => setTenant({ lastName: 'Ko', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  await act(async () => { await flushFormDrafts(); });
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
});

test('drafts and the rent wait while the database file is replaced, then go to the new file', async () => {
  const c = core();
  const synced: string[] = [];
  setRentSynchronizer(async (today) => {
    synced.push(today);
    return { inserted: 0, skipped: 0, closed: [] };
  });
  render(<TenantForm draftKey="t:restore-window" />);
  await settle();
  let finish: () => void = () => undefined;
  const change = whileFileReplaced(() => new Promise<void>((resolve) => { finish = resolve; }));
  act(() => setTenant({ lastName: 'Awa', notes: '' }));
  void synchronizeRent('2026-12-16', 'SYSCOHADA', 'fr');
  await settle(DRAFT_SAVE_DELAY_MS * 3);
  expect(c.callsOf('save_form_draft')).toEqual([]);
  expect(synced).toEqual([]);
  finish();
  await act(async () => { await change; });
  await settle();
  expect(c.callsOf('save_form_draft')).toEqual([
    { key: 't:restore-window', payload: '{"lastName":"Awa","notes":""}', label: 'Nouveau locataire' },
  ]);
  expect(synced).toEqual(['2026-12-16']);
  setRentSynchronizer(null);
});

test('a stored draft is restored on opening, not saved back, and discarded on request', async () => {
  const c = core({ get_form_draft: ({ key }) => stored(String(key), '{"lastName":"Koffi","notes":"n"}') });
  render(<TenantForm draftKey="t:restore" />);
  await settle();
  expect(restored).toEqual([{ lastName: 'Koffi', notes: 'n' }]);
  expect(hook.restoredAt).toBe('2021-03-02T09:30:00.000Z');
  expect(hook.savedAt).toBe('2021-03-02T09:30:00.000Z');
  const banner = screen.getByRole('status');
  expect(banner.className).toBe('banner info draft-notice');
  expect(banner.textContent).toMatch(/^Work resumed: this form holds your draft from on 2021-03-02 at \d\d:\d\d, saved automatically\.Start over$/);
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(c.callsOf('save_form_draft')).toEqual([]);

  fireEvent.click(screen.getByRole('button', { name: 'Start over' }));
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(c.callsOf('delete_form_draft')).toEqual([{ key: 't:restore' }]);
  expect(hook.restoredAt).toBeNull();
  expect(hook.savedAt).toBeNull();
  expect(screen.queryByRole('status')).toBeNull();
  expect(c.callsOf('save_form_draft')).toEqual([]);
});

test.each([
  ['a payload that is not JSON', { get_form_draft: ({ key }: Record<string, unknown>) => stored(String(key), '{"lastName":') }],
  ['a failed read', { get_form_draft: () => { throw new Refusal('LOCKED'); } }],
])('%s: nothing is restored and the form still keeps drafts', async (_name, handlers) => {
  const c = core(handlers);
  render(<TenantForm draftKey={'t:bad-' + _name.length} />);
  await settle();
  expect(restored).toEqual([]);
  expect(hook.restoredAt).toBeNull();
  expect(console.warn).toHaveBeenCalled();
  const deletes = c.callsOf('delete_form_draft').length;
  expect(deletes).toBe(_name.startsWith('a payload') ? 1 : 0);
  act(() => setTenant({ lastName: 'A', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS);
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
});

test('changes before the draft is read are not saved over it', async () => {
  let answer: (value: unknown) => void = () => undefined;
  const c = core({ get_form_draft: () => new Promise((resolve) => { answer = resolve; }) });
  render(<TenantForm draftKey="t:slow" />);
  await settle();
  act(() => setTenant({ lastName: 'typed early', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(c.callsOf('save_form_draft')).toEqual([]);
  answer(stored('t:slow', '{"lastName":"stored","notes":""}'));
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(restored).toEqual([{ lastName: 'stored', notes: '' }]);
  expect(c.callsOf('save_form_draft')).toEqual([]);
});

test('an answer that arrives after the form was dropped is ignored', async () => {
  let answer: (value: unknown) => void = () => undefined;
  const c = core({ get_form_draft: () => new Promise((resolve) => { answer = resolve; }) });
  const view = render(<TenantForm draftKey="t:dropped" />);
  await settle();
  view.unmount();
  answer(stored('t:dropped', '{"lastName":"x","notes":""}'));
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(restored).toEqual([]);
  expect(c.callsOf('save_form_draft')).toEqual([]);
  expect(c.callsOf('delete_form_draft')).toEqual([]);
});

test('blanking the form forgets a saved draft, and drops a change not yet saved', async () => {
  const c = core();
  render(<TenantForm draftKey="t:blank" />);
  await settle();
  act(() => setTenant({ lastName: 'A', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS - 200);
  act(() => setTenant({ lastName: '  ', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(c.callsOf('save_form_draft')).toEqual([]);
  expect(c.callsOf('delete_form_draft')).toEqual([]);

  act(() => setTenant({ lastName: 'B', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS);
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
  act(() => setTenant(blankTenant));
  await settle();
  expect(c.callsOf('delete_form_draft')).toEqual([{ key: 't:blank' }]);
  expect(hook.savedAt).toBeNull();
});

test('typing then submitting within 700 ms: the draft is deleted and not recreated', async () => {
  const c = core();
  render(<TenantForm draftKey="t:submit" />);
  await settle();
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  await settle(300);
  act(() => hook.forget());
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  await act(async () => { await flushFormDrafts(); });
  expect(c.callsOf('delete_form_draft')).toEqual([{ key: 't:submit' }]);
  expect(c.callsOf('save_form_draft')).toEqual([]);
});

test('a deletion sent while a save is on its way reaches the core after it', async () => {
  const order: string[] = [];
  core({
    save_form_draft: async (args) => {
      order.push('save sent');
      await new Promise((done) => setTimeout(done, 500));
      order.push('save stored');
      return { ...args, createdAt: '2021-03-05T10:00:00.000Z', updatedAt: '2021-03-05T10:00:00.000Z' };
    },
    delete_form_draft: () => {
      order.push('deleted');
      return true;
    },
  });
  render(<TenantForm draftKey="t:in-flight" />);
  await settle();
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS + 100);
  expect(order).toEqual(['save sent']);
  act(() => hook.forget());
  await settle(1000);
  expect(order).toEqual(['save sent', 'save stored', 'deleted']);
});

test('a form dropped with a pending change saves it at once, unless its key was forgotten since', async () => {
  const c = core();
  const first = render(<TenantForm draftKey="t:drop" />);
  await settle();
  act(() => setTenant({ lastName: 'A', notes: '' }));
  await settle(100);
  first.unmount();
  await settle();
  expect(c.callsOf('save_form_draft')).toEqual([{ key: 't:drop', payload: '{"lastName":"A","notes":""}', label: 'Nouveau locataire' }]);

  const second = render(<TenantForm draftKey="t:cancel" />);
  await settle();
  act(() => setTenant({ lastName: 'B', notes: '' }));
  await settle(100);
  // The screen cancels the form: it forgets the key, then drops the form.
  await act(async () => { await forgetFormDraft('t:cancel'); });
  second.unmount();
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
  expect(c.callsOf('delete_form_draft')).toEqual([{ key: 't:cancel' }]);
});

test('a form still shown after its key was forgotten does not bring back what it held then', async () => {
  const c = core();
  render(<TenantForm draftKey="t:forgotten-shown" />);
  await settle();
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  await settle(100);
  // The screen forgets the key after a submission, before it drops the form; the delay runs out
  // meanwhile, and the form renders its same state again.
  await act(async () => { await forgetFormDraft('t:forgotten-shown'); });
  await settle(DRAFT_SAVE_DELAY_MS);
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  await act(async () => { await flushFormDrafts(); });
  expect(c.callsOf('save_form_draft')).toEqual([]);
  // A change typed afterwards is new work and is kept.
  act(() => setTenant({ lastName: 'Koffi', notes: 'second' }));
  await settle(DRAFT_SAVE_DELAY_MS);
  expect(c.callsOf('save_form_draft')).toEqual([{ key: 't:forgotten-shown', payload: '{"lastName":"Koffi","notes":"second"}', label: 'Nouveau locataire' }]);
});

test('a form that forgets its own saved draft does not send it again when it renders it once more', async () => {
  const c = core();
  const shown = render(<TenantForm draftKey="t:own-forget" />);
  await settle();
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS);
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
  // After a submission, the screen and then the form forget the key; before the form goes, it is
  // rendered once more with the state it held (a new object), and is then dropped.
  act(() => {
    void forgetFormDraft('t:own-forget');
    hook.forget();
  });
  await settle(2);
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  shown.unmount();
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  await act(async () => { await flushFormDrafts(); });
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
  expect(c.callsOf('delete_form_draft')).toEqual([{ key: 't:own-forget' }, { key: 't:own-forget' }]);
});

test('after the form is cleared, typing the same text again keeps it anew', async () => {
  const c = core();
  render(<TenantForm draftKey="t:clear-retype" />);
  await settle();
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS);
  act(() => {
    setTenant(blankTenant);
    hook.forget();
  });
  await settle(50);
  act(() => setTenant({ lastName: 'Koffi', notes: '' }));
  await settle(DRAFT_SAVE_DELAY_MS);
  expect(c.callsOf('save_form_draft')).toHaveLength(2);
});

test('a draft read while its key is forgotten is not restored, nor saved back', async () => {
  const c = core({
    get_form_draft: async ({ key }) => {
      await new Promise((done) => setTimeout(done, 300));
      return stored(String(key), '{"lastName":"Koffi","notes":"old"}');
    },
  });
  render(<TenantForm draftKey="t:read-forgotten" />);
  // The screen forgets the key (a submission elsewhere) while the form's read is on its way.
  await settle(100);
  const forgotten = forgetFormDraft('t:read-forgotten');
  await settle(DRAFT_SAVE_DELAY_MS * 3);
  await act(async () => { await forgotten; });
  await act(async () => { await flushFormDrafts(); });
  expect(restored).toEqual([]);
  expect(c.callsOf('save_form_draft')).toEqual([]);
  expect(hook.restoredAt).toBeNull();
});

test('a read waits for a deletion already sent for its key', async () => {
  const order: string[] = [];
  let present = true;
  core({
    delete_form_draft: async () => {
      await new Promise((done) => setTimeout(done, 300));
      present = false;
      order.push('deleted');
      return true;
    },
    get_form_draft: ({ key }) => {
      order.push('read');
      return present ? stored(String(key), '{"lastName":"Koffi","notes":""}') : null;
    },
  });
  const deleted = forgetFormDraft('t:read-after-delete');
  let answer: unknown = 'none yet';
  const read = readFormDraft('t:read-after-delete').then((draft) => { answer = draft; });
  await settle(400);
  await act(async () => { await Promise.all([deleted, read]); });
  expect(order).toEqual(['deleted', 'read']);
  expect(answer).toBeNull();
});

test('flushing sends pending changes at once, waits for them and never rejects', async () => {
  let finish: () => void = () => undefined;
  const c = core({
    save_form_draft: () => new Promise((_resolve, reject) => { finish = () => reject(new Refusal('INVARIANT:DRAFT_TOO_LARGE')); }),
  });
  render(<TenantForm draftKey="t:flush" />);
  await settle();
  await expect(flushFormDrafts()).resolves.toBeUndefined();  // nothing pending: at once
  act(() => setTenant({ lastName: 'C', notes: '' }));
  let settled = false;
  const flushed = flushFormDrafts().then(() => { settled = true; });
  await settle();
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
  expect(settled).toBe(false);
  finish();
  await act(async () => { await flushed; });
  expect(settled).toBe(true);
  expect(console.warn).toHaveBeenCalled();
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  expect(c.callsOf('save_form_draft')).toHaveLength(1);
});

test('a form without a key or disabled keeps no draft', async () => {
  const c = core();
  function Plain({ draftKey, enabled }: { draftKey: string | null; enabled: boolean }) {
    useFormDraft({ key: draftKey, value: { lastName: 'x' }, enabled, onRestore: () => undefined, isBlank: () => false });
    return null;
  }
  render(<><Plain draftKey={null} enabled /><Plain draftKey="t:off" enabled={false} /></>);
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  await act(async () => { await flushFormDrafts(); });
  expect(c.calls).toEqual([]);
});

test('the smoke-test hook queues a change only when the smoke flag is set', async () => {
  const c = core();
  const w = window as { __quillmereSmoke?: boolean };
  const send = (value: unknown) => window.dispatchEvent(new CustomEvent(SMOKE_DRAFT_EVENT, { detail: { key: 'smoke:draft', label: 'Smoke', value } }));
  send({ n: 1 });
  await settle(DRAFT_SAVE_DELAY_MS * 2);
  await act(async () => { await flushFormDrafts(); });
  expect(c.calls).toEqual([]);
  w.__quillmereSmoke = true;
  try {
    send({ n: 2 });
    await settle(DRAFT_SAVE_DELAY_MS - 1);
    expect(c.calls).toEqual([]);
    await act(async () => { await flushFormDrafts(); });
    expect(c.callsOf('save_form_draft')).toEqual([{ key: 'smoke:draft', payload: '{"n":2}', label: 'Smoke' }]);
  } finally {
    delete w.__quillmereSmoke;
  }
});

describe('formatSavedAt', () => {
  beforeAll(() => { vi.stubEnv('TZ', 'Africa/Porto-Novo'); });  // UTC+1, no summer time
  afterAll(() => { vi.unstubAllEnvs(); });

  test.each([
    ['2026-03-08T08:05:00.000Z', 'fr', 'aujourd’hui à 09:05'],
    ['2026-03-08T08:05:00.000Z', 'en', 'today at 09:05'],
    ['2026-03-07T23:30:00.000Z', 'fr', 'aujourd’hui à 00:30'],  // already the 8th in local time
    ['2026-03-07T17:45:00.000Z', 'fr', 'hier à 18:45'],
    ['2026-03-07T17:45:00.000Z', 'en', 'yesterday at 18:45'],
    ['2026-02-03T09:00:00.000Z', 'fr', 'le 03/02/2026 à 10:00'],
    ['2026-02-03T09:00:00.000Z', 'en', 'on 2026-02-03 at 10:00'],
  ] as const)('%s in %s', (timestamp, locale, expected) => {
    expect(formatSavedAt(timestamp, locale, '2026-03-08')).toBe(expected);
  });

  test('yesterday across a month and a year', () => {
    expect(formatSavedAt('2026-02-28T10:00:00.000Z', 'en', '2026-03-01')).toBe('yesterday at 11:00');
    expect(formatSavedAt('2025-12-31T10:00:00.000Z', 'fr', '2026-01-01')).toBe('hier à 11:00');
  });
});

describe('DraftNotice', () => {
  test('a saved draft shows the muted line with its clear button; no draft shows nothing but holds the line’s place', () => {
    const discard = vi.fn();
    const view = render(<DraftNotice draft={{ restoredAt: null, savedAt: '2021-02-03T09:00:00.000Z' }} onDiscard={discard} locale="fr" />);
    const line = view.container.querySelector('.muted.draft-saved');
    expect(line?.textContent).toMatch(/^Brouillon conservé \(le 03\/02\/2021 à \d\d:\d\d\) : vous pouvez changer d’écran et revenir\.Effacer$/);
    fireEvent.click(screen.getByRole('button', { name: 'Effacer' }));
    expect(discard).toHaveBeenCalledTimes(1);
    view.rerender(<DraftNotice draft={{ restoredAt: null, savedAt: null }} onDiscard={discard} />);
    expect(view.container.innerHTML).toBe('<div class="muted draft-saved is-idle" aria-hidden="true"></div>');
  });

  test('a restored draft shows the banner in French with its start-over button', () => {
    render(<DraftNotice draft={{ restoredAt: '2021-02-03T09:00:00.000Z', savedAt: '2021-02-03T09:00:00.000Z' }} onDiscard={() => undefined} />);
    expect(screen.getByRole('status').textContent).toMatch(
      /^Saisie reprise : ce formulaire contient votre brouillon le 03\/02\/2021 à \d\d:\d\d, enregistré automatiquement\.Repartir de zéro$/,
    );
  });
});

describe('stored locale', () => {
  test.each([
    ['en', 'fr-FR', 'en'],
    ['fr', 'en-US', 'fr'],
    ['de', 'EN-gb', 'en'],
    [null, 'en', 'en'],
    [null, 'fr-BE', 'fr'],
    [null, '', 'fr'],
  ])('stored %s with browser %s gives %s', (stored, browser, expected) => {
    window.localStorage.clear();
    if (stored !== null) window.localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(browser);
    expect(storedLocale()).toBe(expected);
  });

  test('a failing local storage is ignored', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota'); });
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => { throw new Error('denied'); });
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-GB');
    expect(() => rememberLocale('fr')).not.toThrow();
    expect(storedLocale()).toBe('en');
  });
});
