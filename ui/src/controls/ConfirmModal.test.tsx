// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ConfirmModal, type ConfirmRequest } from './ConfirmModal';

afterEach(cleanup);

function show(request: ConfirmRequest | null, locale?: 'fr' | 'en') {
  const onClose = vi.fn();
  const view = render(<ConfirmModal request={request} onClose={onClose} locale={locale} />);
  return { onClose, ...view };
}

test('nothing is drawn without a request', () => {
  const { container } = show(null);
  expect(container.innerHTML).toBe('');
});

test('the typed text must equal requireText, both trimmed, case counting', () => {
  const onConfirm = vi.fn(async () => undefined);
  show({ title: 'Supprimer', tone: 'danger', onConfirm, requireText: 'Villa' });
  const confirm = screen.getByRole('button', { name: 'Confirmer' });
  expect(confirm.className).toBe('btn danger-solid');
  expect(confirm).toHaveProperty('disabled', true);
  const input = screen.getByLabelText('Pour confirmer, recopiez « Villa »');
  expect(document.activeElement).toBe(input);
  fireEvent.change(input, { target: { value: 'villa' } });
  expect(confirm).toHaveProperty('disabled', true);
  fireEvent.change(input, { target: { value: '  Villa  ' } });
  expect(confirm).toHaveProperty('disabled', false);
});

test('the dialog closes after a failed action too', async () => {
  const onConfirm = vi.fn(async () => { throw new Error('refused'); });
  const { onClose } = show({ title: 'Annuler le bail', onConfirm, confirmLabel: 'Annuler le bail' }, 'en');
  const confirm = screen.getByRole('button', { name: 'Annuler le bail' });
  expect(confirm.className).toBe('btn primary');
  await act(async () => { fireEvent.click(confirm); });
  expect(onConfirm).toHaveBeenCalledTimes(1);
  expect(onClose).toHaveBeenCalledTimes(1);
});

test('tones pick their icon tile; an informing dialog has only a close button', () => {
  const { container } = show({ title: 'Info', body: <p>Texte</p> }, 'en');
  expect(container.querySelector('.modal-icon')?.className).toBe('modal-icon info');
  expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Close']);
  cleanup();
  const warn = show({ title: 'Attention', onConfirm: async () => undefined, alternative: { label: 'Autre', onClick: async () => undefined } });
  expect(warn.container.querySelector('.modal-icon')?.className).toBe('modal-icon warn');
  expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Annuler', 'Autre', 'Confirmer']);
  expect(screen.getByRole('dialog').getAttribute('aria-labelledby')).toBe(screen.getByRole('heading').id);
});

test('Escape and a click on the overlay close it; a click inside does not', () => {
  const { onClose, container } = show({ title: 'Info' });
  fireEvent.click(screen.getByRole('dialog'));
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.click(container.querySelector('.modal-overlay')!);
  expect(onClose).toHaveBeenCalledTimes(1);
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(onClose).toHaveBeenCalledTimes(2);
});
