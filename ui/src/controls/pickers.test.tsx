// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import type { City, Country } from '../lib/wire/geography';
import { CITY_SEARCH_DELAY_MS, CityPicker } from './CityPicker';
import { countryName, loadCountries, regionLabel, resetCountryCache, type CityValue } from './countries';
import { CountrySelect } from './CountrySelect';
import { fakeCore, Refusal, resetCore } from './testing';

// Rendering whole forms is slow on a busy machine; the default 5 s is not a measure here.
vi.setConfig({ testTimeout: 30_000 });

function country(iso2: string, nameFr: string, nameEn: string, currency: string | null = null): Country {
  return { iso2, iso3: iso2 + 'X', nameFr, nameEn, continent: 'AF', currency, currencyName: null, phone: null, capital: null };
}

function city(geonameid: number, name: string, population = 0, admin1Name: string | null = 'Plateau', admin1NameFr: string | null = null): City {
  return { geonameid, countryCode: 'BJ', name, admin1Name, admin1NameFr, population, timeZone: 'Africa/Porto-Novo' };
}

afterEach(() => {
  cleanup();
  resetCore();
  resetCountryCache();
  vi.useRealTimers();
});

describe('names', () => {
  test.each([
    [{ admin1Name: 'Atlantique', admin1NameFr: 'Atlantique (FR)' }, 'fr', 'Atlantique (FR)'],
    [{ admin1Name: 'Atlantique', admin1NameFr: 'Atlantique (FR)' }, 'en', 'Atlantique'],
    [{ admin1Name: 'Atlantique', admin1NameFr: null }, 'fr', 'Atlantique'],
    [{ admin1Name: null, admin1NameFr: null }, 'fr', ''],
    [null, 'en', ''],
  ])('regionLabel(%j, %s)', (place, language, expected) => {
    expect(regionLabel(place, language)).toBe(expected);
  });

  test('countryName', () => {
    const ae = country('AE', 'Émirats arabes unis', 'United Arab Emirates');
    expect([countryName(ae, 'fr'), countryName(ae, 'en'), countryName(undefined, 'fr')]).toEqual(['Émirats arabes unis', 'United Arab Emirates', '']);
  });
});

describe('loadCountries', () => {
  test('asks once, and again after a failure', async () => {
    let fail = true;
    const core = fakeCore({
      list_countries: () => {
        if (fail) throw new Refusal('LOCKED');
        return [country('BJ', 'Bénin', 'Benin', 'XOF')];
      },
    });
    await expect(loadCountries()).rejects.toBe('LOCKED');
    fail = false;
    const first = loadCountries();
    expect(loadCountries()).toBe(first);
    expect((await first).map((c) => c.iso2)).toEqual(['BJ']);
    await loadCountries();
    expect(core.callsOf('list_countries')).toHaveLength(2);
  });
});

describe('CountrySelect', () => {
  test('sorts by the language’s names with its collation and reports the record', async () => {
    fakeCore({
      list_countries: () => [
        country('FR', 'France', 'France', 'EUR'),
        country('AE', 'Émirats arabes unis', 'United Arab Emirates'),
        country('EG', 'Égypte', 'Egypt'),
        country('DZ', 'Algérie', 'Algeria'),
        country('EE', 'Estonie', 'Estonia'),
      ],
    });
    const onChange = vi.fn();
    render(<CountrySelect value="" locale="fr" onChange={onChange} aria-label="pays" />);
    await act(async () => { await Promise.resolve(); await Promise.resolve(); });
    const options = Array.from(screen.getByLabelText('pays').querySelectorAll('option')).map((o) => o.textContent);
    expect(options).toEqual(['— Choisir un pays —', 'Algérie', 'Égypte', 'Émirats arabes unis', 'Estonie', 'France']);
    fireEvent.change(screen.getByLabelText('pays'), { target: { value: 'FR' } });
    expect(onChange).toHaveBeenCalledWith('FR', expect.objectContaining({ iso2: 'FR', currency: 'EUR' }));
  });
});

function Picker({ countryCode = 'BJ', locale = 'fr' as const, onValue }: { countryCode?: string; locale?: 'fr' | 'en'; onValue?: (v: CityValue) => void }) {
  const [value, setValue] = useState<CityValue>({ name: '', geonameid: null, admin1Name: null });
  return (
    <CityPicker
      aria-label="ville"
      countryCode={countryCode}
      locale={locale}
      value={value}
      onChange={(next) => {
        setValue(next);
        onValue?.(next);
      }}
    />
  );
}

describe('CityPicker', () => {
  test('without a country: disabled, the English placeholder, no search', () => {
    const core = fakeCore({ search_cities: () => [] });
    render(<Picker countryCode="" locale="en" />);
    const input = screen.getByLabelText('ville') as HTMLInputElement;
    expect(input.disabled).toBe(true);
    expect(input.placeholder).toBe('Choose the country first');
    fireEvent.focus(input);
    expect(core.calls).toEqual([]);
  });

  test('three keystrokes within 120 ms send one search, for the last text', async () => {
    vi.useFakeTimers();
    const core = fakeCore({ search_cities: () => [city(1, 'Abomey-Calavi', 385755, 'Atlantique')] });
    render(<Picker />);
    const input = screen.getByLabelText('ville');
    for (const text of ['a', 'ab', 'abc']) {
      fireEvent.change(input, { target: { value: text } });
      act(() => { vi.advanceTimersByTime(CITY_SEARCH_DELAY_MS - 20); });
    }
    expect(core.calls).toEqual([]);
    await act(async () => { vi.advanceTimersByTime(20); });
    expect(core.callsOf('search_cities')).toEqual([{ countryCode: 'BJ', query: 'abc', limit: 12 }]);
    await act(async () => { await vi.runOnlyPendingTimersAsync(); });
    const option = screen.getByRole('option');
    expect(option.textContent).toBe('Abomey-CalaviAtlantique · 385\u202f755 hab.');
    expect(option.getAttribute('aria-selected')).toBe('true');
    expect(input.getAttribute('aria-expanded')).toBe('true');
  });

  test('of two overlapping searches only the later answer is shown', async () => {
    vi.useFakeTimers();
    const pending: { query: string; resolve: (cities: City[]) => void }[] = [];
    fakeCore({ search_cities: (args) => new Promise((resolve) => pending.push({ query: String(args.query), resolve })) });
    render(<Picker />);
    const input = screen.getByLabelText('ville');
    fireEvent.change(input, { target: { value: 'po' } });
    await act(async () => { vi.advanceTimersByTime(CITY_SEARCH_DELAY_MS); });
    fireEvent.change(input, { target: { value: 'por' } });
    await act(async () => { vi.advanceTimersByTime(CITY_SEARCH_DELAY_MS); });
    await act(async () => { await Promise.resolve(); });
    expect(pending.map((p) => p.query)).toEqual(['po', 'por']);
    await act(async () => { pending[1]!.resolve([city(2, 'Porto-Novo', 264320, 'Ouémé')]); });
    await act(async () => { pending[0]!.resolve([city(3, 'Pobè', 0, 'Plateau')]); });
    expect(screen.getAllByRole('option').map((o) => o.querySelector('.suggestion-name')?.textContent)).toEqual(['Porto-Novo']);
  });

  test('choosing by keyboard, then typing, turns the value into free text', async () => {
    vi.useFakeTimers();
    fakeCore({ search_cities: () => [city(10, 'Kétou', 0, 'Plateau'), city(11, 'Sakété', 30000, 'Plateau', 'Plateau FR')] });
    const values: CityValue[] = [];
    render(<Picker onValue={(v) => values.push(v)} />);
    const input = screen.getByLabelText('ville');
    fireEvent.change(input, { target: { value: 'sakete' } });
    await act(async () => { vi.advanceTimersByTime(CITY_SEARCH_DELAY_MS); });
    await act(async () => { await Promise.resolve(); await Promise.resolve(); });
    // A population of 0 shows the region alone.
    expect(screen.getAllByRole('option')[0]!.textContent).toBe('KétouPlateau');
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(values.at(-1)).toEqual({ name: 'Sakété', geonameid: 11, admin1Name: 'Plateau', admin1NameFr: 'Plateau FR' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.querySelector('.city-picker .field-hint')?.textContent).toBe('Plateau FR');
    fireEvent.change(input, { target: { value: 'Sakété centre' } });
    expect(values.at(-1)).toEqual({ name: 'Sakété centre', geonameid: null, admin1Name: null });
    expect(document.querySelector('.city-picker .field-hint')?.textContent).toBe('Hors référentiel : enregistrée telle quelle.');
  });

  test('Escape closes the suggestions, keeps the text, and does not reach a dialog around the picker', async () => {
    vi.useFakeTimers();
    fakeCore({ search_cities: () => [city(30, 'Ouidah', 0, 'Atlantique')] });
    const values: CityValue[] = [];
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    try {
      render(<Picker onValue={(v) => values.push(v)} />);
      const input = screen.getByLabelText('ville');
      fireEvent.change(input, { target: { value: 'oui' } });
      await act(async () => { vi.advanceTimersByTime(CITY_SEARCH_DELAY_MS); });
      await act(async () => { await Promise.resolve(); await Promise.resolve(); });
      expect(screen.getByRole('listbox')).toBeTruthy();
      fireEvent.keyDown(input, { key: 'Escape' });
      expect(screen.queryByRole('listbox')).toBeNull();
      expect(input.getAttribute('aria-expanded')).toBe('false');
      expect(values.at(-1)).toEqual({ name: 'oui', geonameid: null, admin1Name: null });
      expect(outer).not.toHaveBeenCalled();
      // With the list closed, Escape is the dialog's again.
      fireEvent.keyDown(input, { key: 'Escape' });
      expect(outer).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', outer);
    }
  });

  test('a mouse press on a suggestion chooses it before the blur closes the list', async () => {
    vi.useFakeTimers();
    fakeCore({ search_cities: () => [city(20, 'Cotonou', 679012, 'Littoral')] });
    const values: CityValue[] = [];
    render(<Picker onValue={(v) => values.push(v)} />);
    const input = screen.getByLabelText('ville');
    fireEvent.focus(input);
    await act(async () => { vi.advanceTimersByTime(CITY_SEARCH_DELAY_MS); });
    await act(async () => { await Promise.resolve(); await Promise.resolve(); });
    fireEvent.mouseDown(screen.getByRole('option'));
    fireEvent.blur(input);
    expect(values.at(-1)?.geonameid).toBe(20);
  });
});
