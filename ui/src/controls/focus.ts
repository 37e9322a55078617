// Keeps the keyboard inside an open dialog: Tab past its last control comes back to its first,
// Shift+Tab before its first goes to its last, and a Tab pressed while the focus is still behind
// the dialog enters it. When the dialog goes and the focus is lost with it, the control that had
// the focus before it opened gets it back.
import { useCallback } from 'react';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The controls of `root` that Tab can reach, in document order. */
export function focusablesOf(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.closest('[hidden], [inert], fieldset:disabled') && el.getAttribute('aria-hidden') !== 'true',
  );
}

/** The dialog opened last: only it keeps the focus. */
function isTopmost(dialog: HTMLElement): boolean {
  const open = document.querySelectorAll('[aria-modal="true"]');
  return open[open.length - 1] === dialog;
}

/** A ref for a dialog's element (role "dialog", aria-modal "true") that keeps the focus inside it. */
export function useFocusInside<T extends HTMLElement>(): (dialog: T | null) => (() => void) | undefined {
  return useCallback((dialog: T | null) => {
    if (!dialog) return undefined;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Tab' || event.defaultPrevented || !isTopmost(dialog)) return;
      const controls = focusablesOf(dialog);
      const active = document.activeElement;
      const inside = active instanceof HTMLElement && dialog.contains(active);
      if (controls.length === 0) {
        event.preventDefault();
        return;
      }
      const first = controls[0]!;
      const last = controls[controls.length - 1]!;
      if (!inside || (event.shiftKey ? active === first : active === last)) {
        event.preventDefault();
        (event.shiftKey ? last : first).focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      // After the dialog has left the page: a focus lost with it goes back where it was.
      setTimeout(() => {
        const now = document.activeElement;
        if ((now === null || now === document.body) && before?.isConnected) before.focus();
      }, 0);
    };
  }, []);
}
