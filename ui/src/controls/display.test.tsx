// @vitest-environment jsdom
import { cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppContext, useApp, type AppContextValue } from './context';
import { currencyOptionLabel, CurrencySelect } from './currency';
import { Badge, Card, EmptyState, filterByOwner, MoneyText, StatCard, StatusBadge, statusTone } from './display';
import { Icon, iconShapes } from './icons';
import { ISO_4217_CODES } from '../../vodedud-core/iso4217';

afterEach(cleanup);

function withLocale(locale: 'fr' | 'en') {
  return ({ children }: { children: ReactNode }) => (
    <AppContext.Provider value={{ locale } as AppContextValue}>{children}</AppContext.Provider>
  );
}

test('useApp outside the frame fails at once', () => {
  expect(() => renderHook(() => useApp())).toThrow('AppContext missing');
});

test.each([
  ['paid', 'ok'], ['active', 'ok'], ['occupied', 'ok'],
  ['overdue', 'danger'], ['cancelled', 'danger'],
  ['partially_paid', 'warn'], ['ended', 'warn'],
  ['due', 'info'], ['draft', 'info'], ['vacant', 'info'],
])('status %s has tone %s', (status, tone) => {
  expect(statusTone(status)).toBe(tone);
});

test('StatusBadge and Badge', () => {
  render(<><StatusBadge status="partially_paid" locale="en" /><Badge tone="ok">x</Badge></>);
  expect(screen.getByText('Partial').className).toBe('badge warn');
  expect(screen.getByText('x').className).toBe('badge ok');
});

test('MoneyText and StatCard format in the language of the frame', () => {
  const { container } = render(
    <>
      <MoneyText amountMinor={500} currency="EUR" signed />
      <StatCard label="Encaissé" amountMinor={1234567} currency="XOF" sub="ce mois" tone="success" title="Somme reçue" />
      <StatCard label="Taux" value="12 %" />
    </>,
    { wrapper: withLocale('en') },
  );
  expect(container.querySelector('.num')?.textContent).toBe('+5.00\u00a0€');
  const [money, plain] = container.querySelectorAll('.stat');
  expect(money.className).toBe('stat success');
  expect(money.getAttribute('title')).toBe('Somme reçue');
  expect(money.querySelector('.stat-info')).not.toBeNull();
  expect(money.querySelector('.value')?.textContent).toBe('1,234,567\u00a0FCFA');
  expect(money.querySelector('.sub')?.textContent).toBe('ce mois');
  expect(plain.querySelector('.value')?.textContent).toBe('12 %');
  expect(plain.querySelector('.stat-info')).toBeNull();
  expect(plain.querySelector('.sub')).toBeNull();
});

test('Card draws its header only with a title or actions', () => {
  const { container } = render(
    <>
      <Card>a</Card>
      <Card actions={<button>b</button>}>c</Card>
      <Card title="Titre" description="Desc">d</Card>
    </>,
  );
  const [plain, actionsOnly, titled] = container.querySelectorAll('section.card');
  expect(plain.querySelector('.card-header')).toBeNull();
  expect(actionsOnly.querySelector('.card-header')?.firstElementChild?.tagName).toBe('SPAN');
  expect(titled.querySelector('.card-header h2')?.textContent).toBe('Titre');
  expect(titled.querySelector('p.card-description')?.textContent).toBe('Desc');
});

test('EmptyState uses the inbox icon by default', () => {
  const { container } = render(<EmptyState title="Rien">Ajoutez un bien.</EmptyState>);
  expect(container.querySelector('.empty-icon path')?.getAttribute('d')).toBe(iconShapes.inbox);
  expect(container.querySelector('.empty strong')?.textContent).toBe('Rien');
});

test('filterByOwner', () => {
  const items = [{ id: 1, ownerId: 'a' }, { id: 2, ownerId: 'b' }, { id: 3, ownerId: null }];
  expect(filterByOwner(items, 'a').map((i) => i.id)).toEqual([1]);
  expect(filterByOwner(items, '').map((i) => i.id)).toEqual([1, 2, 3]);
  expect(filterByOwner(items, null).map((i) => i.id)).toEqual([1, 2, 3]);
});

test('the icon set has its 37 shapes; an unknown name draws the info shape', () => {
  expect(Object.keys(iconShapes)).toHaveLength(37);
  const { container } = render(<><Icon name="lock" size={14} className="x" /><Icon name="no-such" /></>);
  const [lock, unknown] = container.querySelectorAll('svg');
  expect(lock.getAttribute('width')).toBe('14');
  expect(lock.getAttribute('class')).toBe('x');
  expect(lock.getAttribute('aria-hidden')).toBe('true');
  expect(lock.getAttribute('focusable')).toBe('false');
  expect(lock.getAttribute('stroke-width')).toBe('1.75');
  expect(unknown.getAttribute('width')).toBe('18');
  expect(unknown.querySelector('path')?.getAttribute('d')).toBe(iconShapes.info);
});

test('currency labels use the platform names, or the code alone', () => {
  expect(currencyOptionLabel('EUR', 'fr')).toBe('EUR \u2014 euro');
  expect(currencyOptionLabel('EUR', 'en')).toBe('EUR \u2014 Euro');
  expect(currencyOptionLabel('QQQ', 'en')).toBe('QQQ');
  expect(currencyOptionLabel('not a code', 'en')).toBe('not a code');
});

test('CurrencySelect keeps an unknown current value first', () => {
  const onChange = vi.fn();
  const { container, rerender } = render(<CurrencySelect value="ABC" onChange={onChange} />);
  const values = () => Array.from(container.querySelectorAll('option')).map((o) => o.value);
  expect(values()).toEqual(['ABC', ...ISO_4217_CODES]);
  rerender(<CurrencySelect value="" onChange={onChange} />);
  expect(values()).toEqual([...ISO_4217_CODES]);
  rerender(<CurrencySelect value="XOF" onChange={onChange} />);
  expect(values()).toEqual([...ISO_4217_CODES]);
});

