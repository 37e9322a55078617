// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { appContext, organization, WithApp } from '../settings/testContext';
import { PatrimonyReminder } from './PatrimonyReminder';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

const incomplete = (id: string, archivedAt: string | null = null) => ({ id, archivedAt, acquisitionCostMinor: 1 });
const complete = {
  id: 'full', archivedAt: null, acquisitionDate: '2020-01-01', acquisitionCostMinor: 0, acquisitionFeesMinor: 0,
  currentValueMinor: 0, valuationDate: '2026-01-01',
};

function show(properties: object[]) {
  cleanup();
  render(
    <WithApp value={appContext(organization())}>
      <PatrimonyReminder properties={properties as never} onComplete={() => undefined} />
    </WithApp>,
  );
}

test('dismissed with three incomplete properties, the reminder stays hidden until a fourth one is incomplete', () => {
  const three = [complete, incomplete('a'), incomplete('b'), incomplete('c'), incomplete('old', '2025-01-01T00:00:00Z')];
  show(three);
  expect(screen.getByRole('status').textContent).toContain('3 biens n’ont pas toutes leurs informations patrimoniales');
  act(() => fireEvent.click(screen.getByRole('button', { name: 'Masquer ce message' })));
  expect(screen.queryByRole('status')).toBeNull();
  expect(window.localStorage.getItem('quillmere.patrimonyReminder.org-1')).toBe('3');
  // The archived property and one that became complete change nothing; a fourth incomplete one does.
  show([...three, { ...incomplete('d', '2025-06-01T00:00:00Z') }]);
  expect(screen.queryByRole('status')).toBeNull();
  show([complete, incomplete('a'), incomplete('b')]);
  expect(screen.queryByRole('status')).toBeNull();
  show([...three, incomplete('d')]);
  expect(screen.getByRole('status').textContent).toContain('4 biens n’ont pas toutes leurs informations patrimoniales');
});
