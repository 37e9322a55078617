// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useEffect } from 'react';
import { FormError, NoticeBanner, Notices, SUCCESS_NOTICE_MS, useNotices, type NoticesState } from './notices';

let state: NoticesState;

function Host({ locale = 'fr' as const }: { locale?: 'fr' | 'en' }) {
  state = useNotices();
  return <Notices notices={state} locale={locale} />;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test('nothing is drawn without error or message', () => {
  const { container } = render(<Host />);
  expect(container.innerHTML).toBe('');
});

test('an error banner shows the mapped message and its detail, and closes', () => {
  render(<Host />);
  act(() => state.setError('SQLITE|disk I/O error'));
  const alert = screen.getByRole('alert');
  expect(alert.className).toBe('banner error');
  expect(alert.textContent).toContain('Erreur de base de données.');
  expect(alert.querySelector('.banner-detail')?.textContent).toBe('disk I/O error');
  expect(alert.getAttribute('title')).toBe('disk I/O error');
  fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
  expect(state.error).toBeNull();
});

test('a success message disappears after 6 s; a new message restarts the count', async () => {
  vi.useFakeTimers();
  render(<Host locale="en" />);
  await act(async () => { await state.run(async () => 1, 'Saved'); });
  expect(screen.getByRole('status').textContent).toBe('Saved');
  await act(async () => { vi.advanceTimersByTime(4000); });
  await act(async () => { await state.run(async () => 2, (n) => `Saved ${n}`); });
  await act(async () => { vi.advanceTimersByTime(SUCCESS_NOTICE_MS - 1); });
  expect(screen.getByRole('status').textContent).toBe('Saved 2');
  await act(async () => { vi.advanceTimersByTime(1); });
  expect(screen.queryByRole('status')).toBeNull();
});

test('run returns the result on success and nothing on failure, letting a form take the error first', async () => {
  render(<Host />);
  let result: unknown;
  await act(async () => { result = await state.run(async () => 'ok'); });
  expect(result).toBe('ok');
  expect(state.message).toBeNull();

  const capture = vi.fn(() => true);
  await act(async () => { result = await state.run(async () => { throw 'INVARIANT:REQUIRED:lastName'; }, 'x', { capture }); });
  expect(result).toBeUndefined();
  expect(capture).toHaveBeenCalledWith('INVARIANT:REQUIRED:lastName');
  expect(state.error).toBeNull();

  await act(async () => { result = await state.run(async () => { throw new Error('LOCKED'); }, 'x', { capture: () => false }); });
  expect(result).toBeUndefined();
  expect(state.error).toBe('LOCKED');
  expect(state.message).toBeNull();
});

test('FormError shows the mapped message without detail', () => {
  function Form() {
    useEffect(() => undefined, []);
    return <FormError error="SQLITE|boom" locale="en" />;
  }
  const { container } = render(<Form />);
  expect(container.querySelector('.form-error')?.textContent).toBe('Database error.');
  cleanup();
  expect(render(<FormError error={null} />).container.innerHTML).toBe('');
});

test('the technical text folds away under "Détails", and a screen notice takes its tone from the area', () => {
  function Warned() {
    state = useNotices();
    return (
      <Notices notices={state} locale="en">
        {false}
        <NoticeBanner tone="warn" locale="en" onClose={() => undefined}>Same receipt already recorded</NoticeBanner>
      </Notices>
    );
  }
  render(<Warned />);
  const warn = screen.getByRole('alert');
  expect(warn.className).toBe('banner warn');
  expect(warn.querySelector('svg')).not.toBeNull();
  expect(within(warn).getByRole('button', { name: 'Close' })).toBeTruthy();
  act(() => state.setError('IO:No application is registered as handling this file'));
  const error = screen.getAllByRole('alert')[0]!;
  expect(error.className).toBe('banner error');
  expect(error.querySelector('.banner-body')!.firstChild!.textContent).toBe(
    'No application is set to open this type of file: open it from the file manager.',
  );
  const details = error.querySelector('details')!;
  expect(details.open).toBe(false);
  expect(details.querySelector('summary')!.textContent).toBe('Details');
  expect(details.querySelector('code')!.textContent).toBe('IO:No application is registered as handling this file');
});
