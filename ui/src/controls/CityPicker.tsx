import { useEffect, useId, useRef, useState, type InputHTMLAttributes, type KeyboardEvent } from 'react';
import { api } from '../lib/api';
import { formatNumber, translate } from '../lib/i18n';
import type { City } from '../lib/wire/geography';
import type { Locale } from '../lib/types';
import { cityValueOf, regionLabel, type CityValue } from './countries';
import { classes } from './display';

/** Wait after the last keystroke before a search, in milliseconds. */
export const CITY_SEARCH_DELAY_MS = 120;
/** Delay before the list closes on blur, so that a click on a suggestion lands first. */
export const CITY_BLUR_CLOSE_MS = 150;
/** Suggestions asked per search. */
export const CITY_SEARCH_LIMIT = 12;

const PLACEHOLDER = {
  fr: { country: 'Tapez le début du nom…', noCountry: 'Choisissez d’abord le pays' },
  en: { country: 'Type the beginning of the name…', noCountry: 'Choose the country first' },
} as const;

export type CityPickerProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'> & {
  countryCode: string;
  value: CityValue;
  onChange: (value: CityValue) => void;
  locale: Locale;
  /** False hides the hint under the field (a stored text that was never picked, for example). */
  showHint?: boolean;
};

/** A text field that suggests the places of a country as the user types, and keeps a name typed freely. */
export function CityPicker({ countryCode, value, onChange, locale, showHint = true, id, className, ...rest }: CityPickerProps) {
  const language: Locale = locale === 'en' ? 'en' : 'fr';
  const [suggestions, setSuggestions] = useState<City[]>([]);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const counter = useRef(0);
  const countryRef = useRef(countryCode);
  countryRef.current = countryCode;
  const generated = useId();
  const inputId = id ?? `city-${generated.replace(/[^A-Za-z0-9_-]/g, '')}`;
  const listId = `${inputId}-list`;
  const hintId = `${inputId}-hint`;

  useEffect(() => {
    setSuggestions([]);
    setHighlight(0);
  }, [countryCode]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
      if (blurTimer.current) clearTimeout(blurTimer.current);
      counter.current += 1;
    },
    [],
  );

  const search = (text: string) => {
    if (!countryRef.current) {
      setSuggestions([]);
      return;
    }
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      counter.current += 1;
      const mine = counter.current;
      api.searchCities(countryRef.current, text, CITY_SEARCH_LIMIT).then(
        (answer) => {
          if (mine !== counter.current) return;
          setSuggestions(Array.isArray(answer) ? answer : []);
          setHighlight(0);
        },
        () => undefined,
      );
    }, CITY_SEARCH_DELAY_MS);
  };

  const choose = (city: City) => {
    onChange(cityValueOf(city));
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    rest.onKeyDown?.(event);
    if (!open || suggestions.length === 0) return;
    if (event.key === 'Escape') {
      // Closes the suggestions only: a dialog around the picker stays open.
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      setHighlight((index) => Math.min(index + 1, suggestions.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((index) => Math.max(index - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const city = suggestions[Math.min(highlight, suggestions.length - 1)];
      if (city) choose(city);
    }
  };

  const shown = open && suggestions.length > 0;
  const region = regionLabel(value, language);
  const hint = !showHint
    ? ''
    : value.name !== '' && value.geonameid === null && countryCode
      ? translate(language, 'city.freeText')
      : region;
  const describedBy = [rest['aria-describedby'], hint ? hintId : null].filter(Boolean).join(' ') || undefined;

  return (
    <div className={classes('city-picker', className)}>
      <input
        {...rest}
        id={inputId}
        type="text"
        autoComplete="off"
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={shown}
        aria-controls={listId}
        aria-activedescendant={shown ? `${listId}-${highlight}` : undefined}
        aria-describedby={describedBy}
        disabled={rest.disabled || !countryCode}
        placeholder={countryCode ? PLACEHOLDER[language].country : PLACEHOLDER[language].noCountry}
        value={value.name}
        onFocus={(event) => {
          rest.onFocus?.(event);
          if (blurTimer.current) clearTimeout(blurTimer.current);
          setOpen(true);
          search(value.name);
        }}
        onChange={(event) => {
          const text = event.target.value;
          onChange({ name: text, geonameid: null, admin1Name: null });
          setOpen(true);
          search(text);
        }}
        onBlur={(event) => {
          rest.onBlur?.(event);
          if (blurTimer.current) clearTimeout(blurTimer.current);
          blurTimer.current = setTimeout(() => setOpen(false), CITY_BLUR_CLOSE_MS);
        }}
        onKeyDown={onKeyDown}
      />
      {shown && (
        <ul className="suggestions" role="listbox" id={listId}>
          {suggestions.map((city, index) => {
            const parts = [regionLabel(city, language)];
            if (city.population) parts.push(translate(language, 'city.population', { count: formatNumber(language, city.population) }));
            const detail = parts.filter((part) => part !== '').join(' · ');
            return (
              <li
                key={city.geonameid}
                id={`${listId}-${index}`}
                role="option"
                aria-selected={index === highlight}
                className={classes('suggestion', index === highlight && 'active')}
                onMouseDown={(event) => {
                  event.preventDefault();
                  choose(city);
                }}
                onMouseEnter={() => setHighlight(index)}
              >
                <span className="suggestion-name">{city.name}</span>
                {detail && <span className="suggestion-detail muted">{detail}</span>}
              </li>
            );
          })}
        </ul>
      )}
      {hint && (
        <p id={hintId} className="field-hint">
          {hint}
        </p>
      )}
    </div>
  );
}
