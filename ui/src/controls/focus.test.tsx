// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { expect, test } from 'vitest';
import { useFocusInside } from './focus';

function Dialog({ onClose }: { onClose: () => void }) {
  const ref = useFocusInside<HTMLDivElement>();
  return (
    <div role="dialog" aria-modal="true" ref={ref}>
      <input aria-label="name" />
      <button type="button" disabled>
        off
      </button>
      <button type="button" onClick={onClose}>
        close
      </button>
    </div>
  );
}

function Page() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <button type="button">behind</button>
      {open && <Dialog onClose={() => setOpen(false)} />}
    </>
  );
}

const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });

test('Tab and Shift+Tab go round the open dialog and the focus comes back to its opener', async () => {
  render(<Page />);
  const opener = screen.getByRole('button', { name: 'open' });
  opener.focus();
  fireEvent.click(opener);
  const name = screen.getByLabelText('name');
  const close = screen.getByRole('button', { name: 'close' });
  // The focus still behind the dialog: Tab enters it, Shift+Tab at its end.
  tab();
  expect(document.activeElement).toBe(name);
  tab(true);
  expect(document.activeElement).toBe(close);
  tab();
  expect(document.activeElement).toBe(name);
  tab(true);
  expect(document.activeElement).toBe(close);
  // Between the two ends the browser moves the focus itself: nothing is prevented there.
  name.focus();
  expect(fireEvent.keyDown(name, { key: 'Tab' })).toBe(true);
  // Closed: the focus lost with the dialog goes back to the button that opened it.
  close.focus();
  fireEvent.click(close);
  close.blur();
  await act(async () => await new Promise((r) => setTimeout(r, 5)));
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(document.activeElement).toBe(opener);
  // No dialog: Tab is left alone.
  expect(fireEvent.keyDown(opener, { key: 'Tab' })).toBe(true);
});
