// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { resetCountryCache } from '../controls/countries';
import { fakeCore, Refusal, resetCore, type FakeCore } from '../controls/testing';
import type { Country } from '../lib/wire/geography';
import { OrganizationForm } from './OrganizationForm';
import { organization } from './testContext';

// Rendering whole forms is slow on a busy machine; the default 5 s is not a measure here.
vi.setConfig({ testTimeout: 30_000 });

function country(iso2: string, nameFr: string, currency: string | null): Country {
  return { iso2, iso3: iso2, nameFr, nameEn: nameFr, continent: 'AF', currency, currencyName: null, phone: null, capital: null };
}

const ZONES: { [code: string]: string[] } = {
  BJ: ['Africa/Porto-Novo'],
  FR: ['Europe/Paris'],
  US: ['America/New_York', 'America/Chicago'],
  TG: ['Africa/Lome'],
};
const ALL = ['Africa/Lome', 'Africa/Porto-Novo', 'America/Chicago', 'America/New_York', 'Europe/Paris'];

let core: FakeCore;

function start(handlers: Parameters<typeof fakeCore>[0] = {}) {
  core = fakeCore({
    list_countries: () => [country('BJ', 'Bénin', 'XOF'), country('FR', 'France', 'EUR'), country('US', 'États-Unis', 'USD'), country('TG', 'Togo', 'ZZZ')],
    list_time_zones: (args) => ({ country: ZONES[String(args.countryCode)] ?? [], all: ALL }),
    read_organization_image: () => null,
    save_organization: (args) => ({ ...organization(), ...(args.input as object) }),
    ...handlers,
  });
}

async function settle() {
  await act(async () => { for (let i = 0; i < 6; i += 1) await Promise.resolve(); });
}

afterEach(() => {
  cleanup();
  resetCore();
  resetCountryCache();
});

const field = (label: RegExp | string) => screen.getByLabelText(label, { selector: 'input, select' }) as HTMLInputElement & HTMLSelectElement;
const notice = () => document.querySelector('.org-form .callout')?.textContent ?? null;

describe('country change', () => {
  test('France on a fresh form takes EUR, PCG and the first zone, and says what changed', async () => {
    start();
    render(<OrganizationForm initial={null} onSaved={() => undefined} />);
    await settle();
    fireEvent.change(field(/^Pays/), { target: { value: 'FR' } });
    await settle();
    expect([field(/Devise de présentation/).value, field(/Référentiel comptable/).value, field(/Format du papier/).value, field(/Fuseau horaire/).value])
      .toEqual(['EUR', 'PCG', 'a4', 'Europe/Paris']);
    expect(notice()).toBe('Pays changé : devise XOF → EUR, référentiel SYSCOHADA → PCG, fuseau Africa/Porto-Novo → Europe/Paris.');
    const groups = Array.from(field(/Fuseau horaire/).querySelectorAll('optgroup')).map((g) => [g.label, g.children.length]);
    expect(groups).toEqual([['Fuseaux du pays', 1], ['Tous les fuseaux', 4]]);
  });

  test('the United States after a hand-chosen paper size keep it and name it', async () => {
    start();
    render(<OrganizationForm initial={null} onSaved={() => undefined} />);
    await settle();
    fireEvent.change(field(/Format du papier/), { target: { value: 'a4' } });
    fireEvent.change(field(/^Pays/), { target: { value: 'US' } });
    await settle();
    expect(field(/Format du papier/).value).toBe('a4');
    expect(notice()).toBe(
      'Pays changé : devise XOF → USD, référentiel SYSCOHADA → IFRS, fuseau Africa/Porto-Novo → America/New_York. Vos choix manuels sont conservés : format papier.',
    );
  });

  test('a country whose currency is outside the list and whose defaults match: nothing changed, and an existing organization is reminded of its properties', async () => {
    start({ list_time_zones: () => ({ country: [], all: ALL }) });
    render(<OrganizationForm initial={organization()} onSaved={() => undefined} />);
    await settle();
    fireEvent.change(field(/^Pays/), { target: { value: 'TG' } });
    await settle();
    expect(field(/Devise de présentation/).value).toBe('XOF');
    expect(notice()).toBe(
      'Pays changé. Les autres réglages restent ceux que vous avez choisis. Les biens déjà enregistrés gardent leur devise : elle est verrouillée dès leur premier mouvement.',
    );
  });
});

describe('saving', () => {
  test('sends the whole record with blank optional texts as null; the notice clears after the save', async () => {
    start();
    const onSaved = vi.fn();
    render(<OrganizationForm initial={null} profile="manager" onSaved={onSaved} />);
    await settle();
    fireEvent.change(field(/Nom de l’agence/), { target: { value: ' Agence Azur ' } });
    fireEvent.change(field(/Forme juridique/), { target: { value: ' SARL ' } });
    fireEvent.change(field(/Téléphone/), { target: { value: '   ' } });
    fireEvent.change(field(/^Pays/), { target: { value: 'FR' } });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await settle();
    expect(core.callsOf('save_organization')).toEqual([{
      input: {
        name: ' Agence Azur ', legalForm: ' SARL ', countryCode: 'FR', reportingCurrency: 'EUR', accountingStandard: 'PCG',
        fiscalYearStartMonth: 1, locale: 'fr', timeZone: 'Europe/Paris', addressLine1: null, addressLine2: null,
        phone: null, email: null, registrationId: null, paperSize: 'a4',
      },
    }]);
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(notice()).toBeNull();
  });

  test('an empty name is caught before any call, in the form’s language', async () => {
    start();
    render(<OrganizationForm initial={null} onSaved={() => undefined} />);
    await settle();
    fireEvent.change(field(/Langue/), { target: { value: 'en' } });
    // The months follow the language at once.
    expect(field(/Fiscal year start month/).options[1]!.textContent).toBe('February');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(core.callsOf('save_organization')).toEqual([]);
    const name = field(/Organisation name/);
    expect(document.activeElement).toBe(name);
    expect(document.getElementById(`${name.id}-error`)?.textContent).toMatch(/^Required field\. /);
  });

  test.each([
    ['INVARIANT:ORGANIZATION_NAME_TOO_SHORT:name', 'field', 'Le nom de l’organisation doit compter au moins 2 caractères.'],
    ['INVARIANT:TIME_ZONE_UNKNOWN', 'banner', 'Fuseau horaire inconnu. Choisissez-le dans la liste : il fixe la date du jour de tout le logiciel.'],
    ['INVARIANT:CURRENCY_NOT_ISO:XXX', 'banner', '« XXX » n’est pas une devise ISO 4217 en vigueur. Choisissez la devise dans la liste.'],
  ])('the core’s %s shows at the %s', async (refusal, where, message) => {
    start({ save_organization: () => { throw new Refusal(refusal); } });
    render(<OrganizationForm initial={organization()} onSaved={() => undefined} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await settle();
    const banner = document.querySelector('.banner.error');
    if (where === 'field') {
      expect(banner).toBeNull();
      const name = field(/Nom de l’organisation/);
      expect(document.getElementById(`${name.id}-error`)?.textContent).toBe(message);
    } else {
      expect(banner?.getAttribute('role')).toBe('alert');
      expect(banner?.querySelector('.banner-body')?.firstChild?.textContent).toBe(message);
    }
    // Nothing is lost from the form.
    expect(field(/Nom de l’organisation/).value).toBe('Résidences Azur');
  });

  test('another standard on an existing organization asks first; cancelling saves nothing', async () => {
    start();
    const onSaved = vi.fn();
    render(<OrganizationForm initial={organization()} onSaved={onSaved} />);
    await settle();
    fireEvent.change(field(/Référentiel comptable/), { target: { value: 'IFRS' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('h2')?.textContent).toBe('Changer de référentiel comptable ?');
    expect(dialog.textContent).toContain('avec les comptes du référentiel IFRS (plan générique), et le code');
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(core.callsOf('save_organization')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    fireEvent.click(screen.getByRole('button', { name: 'Changer de référentiel' }));
    await settle();
    expect(core.callsOf('save_organization')).toHaveLength(1);
    expect(onSaved).toHaveBeenCalledTimes(1);
  });
});

describe('images', () => {
  test('three slots; a failing image command shows its mapped error and keeps the slot', async () => {
    start({
      read_organization_image: (args) => (args.kind === 'logo' ? { mime: 'image/png', base64: 'iVBORw0KGgo=' } : null),
      dialog_open: () => '/home/me/logo.png',
      set_organization_image: () => { throw new Refusal('INVARIANT:LOGO_TOO_LARGE'); },
    });
    render(<OrganizationForm initial={organization({ logoPath: 'branding/logo-1.png' })} onSaved={() => undefined} />);
    await settle();
    const slots = Array.from(document.querySelectorAll('.image-slot'));
    expect(slots.map((s) => s.querySelector('strong')?.textContent)).toEqual(['Logo', 'Signature', 'Cachet']);
    expect(slots[0]!.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(Array.from(slots[0]!.querySelectorAll('button')).map((b) => b.textContent)).toEqual(['Remplacer', 'Retirer']);
    expect(Array.from(slots[1]!.querySelectorAll('button')).map((b) => b.textContent)).toEqual(['Choisir une image…']);
    fireEvent.click(slots[0]!.querySelector('button')!);
    await settle();
    expect(core.callsOf('dialog_open')).toEqual([{
      title: 'Choisir le logo (PNG ou JPEG)', directory: false, multiple: false,
      filters: [{ name: 'PNG, JPEG', extensions: ['png', 'jpg', 'jpeg'] }],
    }]);
    expect(core.callsOf('set_organization_image')).toEqual([{ kind: 'logo', sourcePath: '/home/me/logo.png' }]);
    expect(document.querySelector('.banner.error .banner-body')?.firstChild?.textContent).toBe('Le logo dépasse 2 Mo. Choisissez une image plus légère.');
    expect(slots[0]!.querySelector('img')).not.toBeNull();
  });

  test.each([
    // slot, core's answer, message shown
    ['signature', 'INVARIANT:LOGO_TOO_LARGE', 'L’image de la signature dépasse 2 Mo. Choisissez une image plus légère.'],
    ['signature', 'INVARIANT:LOGO_FORMAT', 'L’image de la signature doit être une image PNG ou JPEG valide (PNG indexé non pris en charge).'],
    ['stamp', 'INVARIANT:LOGO_TOO_LARGE', 'L’image du cachet dépasse 2 Mo. Choisissez une image plus légère.'],
    ['stamp', 'INVARIANT:LOGO_FORMAT', 'L’image du cachet doit être une image PNG ou JPEG valide (PNG indexé non pris en charge).'],
    ['logo', 'INVARIANT:LOGO_FORMAT', 'Le logo doit être une image PNG ou JPEG valide (PNG indexé non pris en charge).'],
    ['stamp', 'IO:permission denied', 'Accès refusé à ce fichier ou dossier'],
  ])('an image error of the %s slot (%s) names that slot', async (kind, answer, message) => {
    start({ dialog_open: () => '/home/me/image.png', set_organization_image: () => { throw new Refusal(answer); } });
    render(<OrganizationForm initial={organization()} onSaved={() => undefined} />);
    await settle();
    fireEvent.click(document.querySelector(`.image-slot[data-kind="${kind}"] button`)!);
    await settle();
    expect(document.querySelector('.banner.error .banner-body')?.firstChild?.textContent).toContain(message);
  });

  test('a chosen stamp is stored, previewed and handed on; a removal clears its preview', async () => {
    let stored: string | null = null;
    start({
      read_organization_image: (args) => (args.kind === 'stamp' && stored ? { mime: 'image/jpeg', base64: '/9j/' } : null),
      dialog_open: () => '/home/me/cachet.jpg',
      set_organization_image: (args) => {
        stored = args.sourcePath ? 'branding/stamp-20260301-101010.jpg' : null;
        return organization({ stampPath: stored });
      },
    });
    const onSaved = vi.fn();
    render(<OrganizationForm initial={organization()} onSaved={onSaved} />);
    await settle();
    const slot = () => document.querySelector('.image-slot[data-kind="stamp"]')!;
    fireEvent.click(slot().querySelector('button')!);
    await settle();
    expect(core.callsOf('dialog_open')[0]).toMatchObject({ title: 'Choisir l’image du cachet' });
    expect(slot().querySelector('img')?.getAttribute('src')).toBe('data:image/jpeg;base64,/9j/');
    expect(onSaved).toHaveBeenLastCalledWith(expect.objectContaining({ stampPath: 'branding/stamp-20260301-101010.jpg' }));
    fireEvent.click(screen.getByRole('button', { name: 'Retirer' }));
    await settle();
    expect(core.callsOf('set_organization_image').at(-1)).toEqual({ kind: 'stamp', sourcePath: null });
    expect(slot().querySelector('img')).toBeNull();
    expect(onSaved).toHaveBeenLastCalledWith(expect.objectContaining({ stampPath: null }));
  });

  test('a cancelled dialog does nothing; a new form has no image slots', async () => {
    start({ dialog_open: () => null });
    const { unmount } = render(<OrganizationForm initial={organization()} onSaved={() => undefined} />);
    await settle();
    fireEvent.click(document.querySelector('.image-slot button')!);
    await settle();
    expect(core.callsOf('set_organization_image')).toEqual([]);
    unmount();
    render(<OrganizationForm initial={null} onSaved={() => undefined} />);
    await settle();
    expect(document.querySelector('.image-slots')).toBeNull();
  });
});

describe('the language of the set-up', () => {
  test('is offered on the first screen, and the country notice follows a later change of language', async () => {
    start();
    const { OrganizationSetup } = await import('./OrganizationSetup');
    render(<OrganizationSetup onSaved={() => undefined} />);
    await settle();
    const english = screen.getByText('English', { selector: 'button' });
    fireEvent.click(english);
    expect(english.getAttribute('aria-pressed')).toBe('true');
    expect(document.getElementById('setup-title')!.textContent).toBe('Welcome to Quillmere');
    fireEvent.click(document.querySelector('.setup .actions .btn.primary')!);
    expect(field(/^Language/).value).toBe('en');
    fireEvent.change(field(/^Country/), { target: { value: 'FR' } });
    await settle();
    expect(notice()).toMatch(/^Country changed: /);
    fireEvent.change(field(/^Language/), { target: { value: 'fr' } });
    expect(notice()).toMatch(/^Pays changé : /);
    expect(screen.getByText('Français', { selector: 'button' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByText('English', { selector: 'button' }));
    expect(notice()).toMatch(/^Country changed: /);
    expect(field(/^Language/).value).toBe('en');
  });
});
