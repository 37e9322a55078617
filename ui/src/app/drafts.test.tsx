// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { fakeCore, resetCore } from '../controls/testing';
import { DRAFT_SAVE_DELAY_MS, flushFormDrafts, useFormDraft } from './drafts';
import { LOCALE_STORAGE_KEY, rememberLocale, storedLocale } from './locale';

afterEach(() => {
  cleanup();
  resetCore();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Draft({ payload, label }: { payload: string | null; label?: string }) {
  useFormDraft('tenant:new', payload, label);
  return null;
}

test('a draft is saved 700 ms after the last change, once', async () => {
  vi.useFakeTimers();
  const core = fakeCore({ save_form_draft: () => ({}) });
  const view = render(<Draft payload='{"a":1}' />);
  await act(async () => { await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS - 100); });
  view.rerender(<Draft payload='{"a":12}' label="Locataire" />);
  await act(async () => { await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS - 1); });
  expect(core.callsOf('save_form_draft')).toEqual([]);
  await act(async () => { await vi.advanceTimersByTimeAsync(1); });
  expect(core.callsOf('save_form_draft')).toEqual([{ key: 'tenant:new', payload: '{"a":12}', label: 'Locataire' }]);
  view.rerender(<Draft payload='{"a":12}' label="Locataire" />);
  await act(async () => { await flushFormDrafts(); await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS); });
  expect(core.callsOf('save_form_draft')).toHaveLength(1);
});

test('flushing sends pending changes at once and never rejects', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const core = fakeCore({ save_form_draft: () => { throw 'INVARIANT:DRAFT_TOO_LARGE'; } });
  render(<><Draft payload='{"b":1}' /><Draft payload={null} /></>);
  await expect(flushFormDrafts()).resolves.toBeUndefined();
  expect(core.callsOf('save_form_draft')).toEqual([{ key: 'tenant:new', payload: '{"b":1}' }]);
  await expect(flushFormDrafts()).resolves.toBeUndefined();
  expect(core.callsOf('save_form_draft')).toHaveLength(1);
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
