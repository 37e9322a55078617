// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { fakeCore, flushPromises, resetCore, type FakeCore } from '../controls/testing';
import { resetCountryCache } from '../controls/countries';
import { parseFxRate, SettingsScreen } from './SettingsScreen';
import { appContext, organization, WithApp } from './testContext';

// Rendering whole forms is slow on a busy machine; the default 5 s is not a measure here.
vi.setConfig({ testTimeout: 30_000 });

let core: FakeCore;

afterEach(() => {
  cleanup();
  resetCore();
  resetCountryCache();
});

const settle = () => flushPromises(6);

function mount(org = organization(), handlers: Parameters<typeof fakeCore>[0] = {}) {
  core = fakeCore({ list_countries: () => [], list_time_zones: () => ({ country: [], all: [] }), read_organization_image: () => null, ...handlers });
  render(
    <WithApp value={appContext(org)}>
      <SettingsScreen />
    </WithApp>,
  );
}

test.each([
  ['655,957', 655.957],
  [' 1 234,5 ', 1234.5],
  ['0.0016', 0.0016],
  ['0', null],
  ['', null],
  ['abc', null],
  ['-2', null],
  ['1,2,3', null],
])('parseFxRate(%j)', (text, expected) => {
  expect(parseFxRate(text)).toBe(expected);
});

test('the tabs in their order, by keyboard too', async () => {
  mount();
  await settle();
  const tabs = screen.getAllByRole('tab');
  expect(tabs.map((t) => t.textContent)).toEqual(['Organisation', 'Profil d’utilisation', 'Sécurité', 'Sauvegarde', 'Taux de change', 'Journal d’audit', 'À propos']);
  expect(tabs[0]!.getAttribute('aria-selected')).toBe('true');
  fireEvent.keyDown(tabs[0]!, { key: 'ArrowLeft' });
  expect(screen.getByRole('tab', { name: 'À propos' }).getAttribute('aria-selected')).toBe('true');
  expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'À propos' }));
  const about = screen.getByRole('tabpanel').textContent ?? '';
  expect(about).toContain('Version 2.1.0 · SYSCOHADA · XOF');
  expect(about).toContain('Référentiel géographique : geonames-cities500-1.0.1+corrections-0');
  expect(about).toContain('Creative Commons Attribution 4.0');
  expect(about).toContain('i18n-iso-countries');
});

test('the about tab heads with the updates panel, whose saved settings outlive a change of tab', async () => {
  const updates = { autoCheck: false, endpoint: 'https://u.example/latest.json', defaultEndpoint: 'https://u.example/latest.json', lastCheckedAt: null, lastResult: null };
  core = fakeCore({ set_update_settings: (args) => ({ ...updates, autoCheck: args.autoCheck }) });
  render(
    <WithApp value={appContext(organization(), { updates })}>
      <SettingsScreen />
    </WithApp>,
  );
  fireEvent.click(screen.getByRole('tab', { name: 'À propos' }));
  const cards = screen.getByRole('tabpanel').querySelectorAll('section.card h2');
  expect(Array.from(cards, (h) => h.textContent)).toEqual(['Mises à jour', 'Quillmere']);
  fireEvent.click(screen.getByRole('checkbox', { name: 'Vérifier automatiquement au démarrage' }));
  await settle();
  fireEvent.click(screen.getByRole('tab', { name: 'Organisation' }));
  fireEvent.click(screen.getByRole('tab', { name: 'À propos' }));
  expect((screen.getByRole('checkbox', { name: 'Vérifier automatiquement au démarrage' }) as HTMLInputElement).checked).toBe(true);
});

describe('exchange rates', () => {
  test('start on USD when reporting in EUR; equal currencies disable the save and explain', async () => {
    mount(organization({ reportingCurrency: 'EUR', countryCode: 'FR' }), { list_fx_rates: () => [] });
    fireEvent.click(screen.getByRole('tab', { name: 'Taux de change' }));
    await settle();
    const base = screen.getByLabelText(/Devise de base/, { selector: 'select' }) as HTMLSelectElement;
    const quote = screen.getByLabelText(/Devise cotée/, { selector: 'select' }) as HTMLSelectElement;
    expect([base.value, quote.value]).toEqual(['USD', 'EUR']);
    expect((screen.getByLabelText(/^Date/, { selector: 'input' }) as HTMLInputElement).value).toBe('31/03/2026');
    expect(screen.getByText('Aucun élément pour le moment.')).toBeTruthy();
    fireEvent.change(base, { target: { value: 'EUR' } });
    expect((screen.getByRole('button', { name: 'Enregistrer' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Choisissez deux devises différentes.')).toBeTruthy();
  });

  test.each(['0', 'abc'])('a rate of %j shows the positive-rate error at its field, with no call', async (typed) => {
    mount(organization(), { list_fx_rates: () => [] });
    fireEvent.click(screen.getByRole('tab', { name: 'Taux de change' }));
    await settle();
    const rate = screen.getByLabelText(/Taux \(1 base/, { selector: 'input' }) as HTMLInputElement;
    fireEvent.change(rate, { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await settle();
    expect(core.callsOf('save_fx_rate')).toEqual([]);
    expect(document.getElementById(`${rate.id}-error`)?.textContent).toBe('Le taux doit être un nombre supérieur à zéro, par exemple 655,957.');
  });

  test('a saved rate is sent, the input emptied and the list reloaded', async () => {
    const stored: unknown[] = [];
    mount(organization(), {
      list_fx_rates: () => stored,
      save_fx_rate: (args) => {
        stored.push({ id: 'r1', ...(args.input as object) });
        return stored[0];
      },
    });
    fireEvent.click(screen.getByRole('tab', { name: 'Taux de change' }));
    await settle();
    const rate = screen.getByLabelText(/Taux \(1 base/, { selector: 'input' }) as HTMLInputElement;
    fireEvent.change(rate, { target: { value: '655,957' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await settle();
    expect(core.callsOf('save_fx_rate')).toEqual([{ input: { baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 655.957, asOf: '2026-03-31', source: null } }]);
    expect(rate.value).toBe('');
    expect(screen.getByRole('status').textContent).toBe('Paramètres enregistrés.');
    const cells = Array.from(document.querySelectorAll('.fx-list td')).map((td) => td.textContent);
    expect(cells).toEqual(['31/03/2026', 'EUR → XOF', '655,957', '']);
  });
});
