// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useApp } from '../controls/context';
import { fakeCore, Refusal, resetCore, type FakeCore } from '../controls/testing';
import { App, AUTO_LOCK_POLL_MS, CHECK_POLL_MS, CLOSE_FLUSH_LIMIT_MS, CLOSE_REQUESTED_EVENT, DATE_TICK_MS } from './App';
import { LOCALE_STORAGE_KEY } from '../lib/locale';
import { setRentSynchronizer } from './rent';
import { screenComponents } from './screens';
import type { BootstrapAnswer, Organization } from '../lib/types';

function organization(overrides: Partial<Organization> = {}): Organization {
  return {
    id: 'org-1', name: 'Résidences Azur', legalForm: null, countryCode: 'BJ', reportingCurrency: 'XOF',
    accountingStandard: 'SYSCOHADA', fiscalYearStartMonth: 1, locale: 'fr', timeZone: 'Africa/Porto-Novo',
    addressLine1: null, addressLine2: null, phone: null, email: null, registrationId: null, paperSize: 'a4',
    logoPath: null, signaturePath: null, stampPath: null, createdAt: '2026-01-01T00:00:00Z',
    updatedAt: '2026-01-01T00:00:00Z', usageProfile: 'owner', profileConfirmedAt: '2026-01-01T00:00:00Z',
    managementVatBasisPoints: 0, ...overrides,
  };
}

function answer(overrides: Partial<BootstrapAnswer> = {}): BootstrapAnswer {
  return {
    organization: organization(), databasePath: '/data/quillmere.db', appVersion: '2.1.0', today: '2026-03-31',
    geoDatasetVersion: 'geonames-2026-10-08+corrections-2', startupNotice: null,
    security: { encrypted: false, locked: false, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 },
    updates: { autoCheck: false, endpoint: 'https://u', defaultEndpoint: 'https://u', lastCheckedAt: null, lastResult: null },
    structureIssues: [], platform: 'windows', geoNotice: null, ...overrides,
  };
}

let core: FakeCore;
const rentSync = vi.fn(async () => ({ inserted: 0, skipped: 0, closed: [] }));

beforeEach(() => {
  rentSync.mockClear();
  setRentSynchronizer(rentSync);
  window.localStorage.clear();
});

afterEach(() => {
  cleanup();
  resetCore();
  setRentSynchronizer(null);
  for (const key of Object.keys(screenComponents)) delete screenComponents[key as keyof typeof screenComponents];
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function mount() {
  const view = render(<App />);
  await act(async () => { await Promise.resolve(); await Promise.resolve(); });
  await act(async () => { await Promise.resolve(); });
  return view;
}

describe('start screens, in their order of precedence', () => {
  test('a failed bootstrap shows the unreachable-core screen with the error text', async () => {
    core = fakeCore({ bootstrap: () => { throw new Refusal('INTERNAL:lock'); } });
    await mount();
    expect(screen.getByRole('heading').textContent).toBe('Quillmere');
    expect(document.querySelector('kbd.code')?.textContent).toBe('scripts/run');
    expect(document.querySelector('.card.setup .mono')?.textContent).toBe('INTERNAL:lock');
  });

  test('the loading screen shows until the answer arrives', async () => {
    let release!: (value: unknown) => void;
    core = fakeCore({ bootstrap: () => new Promise((resolve) => { release = resolve; }) });
    render(<App />);
    expect(document.querySelector('.loading img')?.getAttribute('src')).toBe('/app-icon.png');
    expect(screen.getByText('Préparation de vos données…')).toBeTruthy();
    await act(async () => { release(answer({ organization: null })); });
    expect(screen.getByRole('heading', { name: 'Bienvenue dans Quillmere' })).toBeTruthy();
  });

  test.each([
    ['fr', 'Vérification de la base…'],
    ['en', 'Checking the database…'],
  ])('while the core checks the file (%s), the checking screen shows and only the start-up answer is asked, until the frame replaces it', async (language, title) => {
    vi.useFakeTimers();
    let checking = true;
    core = fakeCore({
      bootstrap: () => checking
        ? answer({
          organization: null, updates: null, startupNotice: { kind: 'checking', path: '/data/quillmere.db' },
          security: { encrypted: false, locked: true, autoLockMinutes: 0, plaintextBackupPath: null, minPasswordChars: 10 },
        })
        : answer(),
    });
    window.localStorage.setItem(LOCALE_STORAGE_KEY, language);
    await mount();
    expect(screen.getByRole('status').textContent).toContain(title);
    expect(document.querySelector('.lock-card')).toBeNull();
    for (let i = 0; i < 3; i += 1) await act(async () => { await vi.advanceTimersByTimeAsync(CHECK_POLL_MS); });
    expect(core.callsOf('bootstrap').length).toBeGreaterThanOrEqual(3);
    expect(core.calls.filter((call) => call.name !== 'bootstrap')).toEqual([]);
    expect(rentSync).not.toHaveBeenCalled();
    expect(screen.getByRole('status').textContent).toContain(title);
    checking = false;
    for (let i = 0; i < 2; i += 1) await act(async () => { await vi.advanceTimersByTimeAsync(CHECK_POLL_MS); });
    expect(screen.queryByText(title)).toBeNull();
    expect(document.querySelector('.app')).not.toBeNull();
    expect(rentSync).toHaveBeenCalledTimes(1);
  });

  test('a locked database shows the unlock screen; no rent synchronisation and no update check run', async () => {
    core = fakeCore({
      bootstrap: () => answer({
        organization: null, updates: null,
        security: { encrypted: true, locked: true, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 },
      }),
    });
    window.localStorage.setItem(LOCALE_STORAGE_KEY, 'en');
    await mount();
    expect(document.querySelector('.lock-card')).not.toBeNull();
    expect(document.querySelector('.lock-card p')?.textContent).toBe('Your data is encrypted on this computer.');
    expect((screen.getByRole('button', { name: 'Unlock' }) as HTMLButtonElement).disabled).toBe(true);
    expect(rentSync).not.toHaveBeenCalled();
    expect(core.callsOf('check_for_updates')).toEqual([]);
  });

  test('unlocking reloads the start-up state and the frame replaces the unlock screen', async () => {
    let open = false;
    const status = () => ({ encrypted: true, locked: !open, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 });
    core = fakeCore({
      bootstrap: () => answer({ security: status(), organization: open ? organization() : null }),
      unlock_database: (args) => {
        if (args.password !== 'une longue phrase') throw new Refusal('INVARIANT:WRONG_PASSWORD');
        open = true;
        return status();
      },
    });
    window.localStorage.setItem(LOCALE_STORAGE_KEY, 'fr');
    await mount();
    fireEvent.change(screen.getByLabelText('Mot de passe de la base'), { target: { value: 'une longue phrase' } });
    fireEvent.click(screen.getByRole('button', { name: 'Déverrouiller' }));
    await act(async () => { for (let i = 0; i < 8; i += 1) await Promise.resolve(); });
    expect(core.callsOf('bootstrap')).toHaveLength(2);
    expect(document.querySelector('.lock-card')).toBeNull();
    expect(document.querySelector('.app')).not.toBeNull();
  });

  test.each([
    [{ kind: 'open_failed', path: '/data/quillmere.db', error: 'SQLITE|file is not a database' } as const,
      'La base de données n’a pas pu être ouverte.', 'Fichier : /data/quillmere.db'],
    [{ kind: 'migration_failed', legacyPath: '/old/wrenfold-vodedud.db', error: 'IO|disk full' } as const,
      'La reprise de vos données Wrenfold Vodedud a échoué.', 'Base d’origine : /old/wrenfold-vodedud.db'],
  ])('a %j notice shows its French screen whatever the locale', async (notice, lead, fileLine) => {
    core = fakeCore({ bootstrap: () => answer({ startupNotice: notice, organization: organization({ locale: 'en' }) }) });
    await mount();
    expect(document.querySelector('.card.setup strong')?.textContent).toBe(lead);
    expect(screen.getByText(fileLine.split(' : ')[0] + ' :', { exact: false }).textContent).toBe(fileLine);
    expect(document.querySelector('.app')).toBeNull();
  });

  test('open_failed detail line maps the error in French', async () => {
    core = fakeCore({ bootstrap: () => answer({ startupNotice: { kind: 'open_failed', path: '/d/q.db', error: 'SQLITE|file is not a database' } }) });
    await mount();
    const detail = screen.getByText(/^Détail :/);
    expect(detail.textContent).toBe('Détail : Erreur de base de données. file is not a database');
    expect(detail.querySelector('.mono')?.textContent).toBe('file is not a database');
  });

  test('no organization shows the set-up screen, which starts on the usage profile', async () => {
    core = fakeCore({ bootstrap: () => answer({ organization: null }) });
    await mount();
    expect(screen.getByRole('heading', { name: 'Bienvenue dans Quillmere' })).toBeTruthy();
    expect(screen.getByRole('radiogroup', { name: 'Comment utiliserez-vous Quillmere ?' })).toBeTruthy();
    expect(document.querySelector('.app')).toBeNull();
    expect(rentSync).not.toHaveBeenCalled();
  });

  test('an organization whose profile was never confirmed gets the profile question; "Plus tard" closes it', async () => {
    core = fakeCore({ bootstrap: () => answer({ organization: organization({ profileConfirmedAt: null }) }) });
    await mount();
    expect(screen.getByRole('dialog', { name: 'Comment utiliserez-vous Quillmere ?' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Plus tard' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.querySelector('.app')).not.toBeNull();
  });
});

describe('main frame', () => {
  function Probe({ label }: { label: string }) {
    const app = useApp();
    return (
      <div data-testid="probe">
        {label}|{app.ownerFilter}|{JSON.stringify(app.focus)}
        <button type="button" onClick={() => app.navigate('payments', { leaseId: 'l1' })}>go-payments</button>
        <button type="button" onClick={() => app.navigate('tenants', { tenantId: 't1' })}>go-tenants</button>
        <button type="button" onClick={() => app.navigate('settings')}>go-settings</button>
      </div>
    );
  }

  function registerScreens() {
    for (const key of ['dashboard', 'owners', 'payments', 'tenants', 'settings'] as const) {
      screenComponents[key] = () => <Probe label={key} />;
    }
  }

  test('English organization: texts, stored locale, rent synchronisation once, footer', async () => {
    registerScreens();
    core = fakeCore({ bootstrap: () => answer({ organization: organization({ locale: 'en' }) }) });
    await mount();
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBe('en');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Dashboard');
    expect(document.querySelector('.subtitle')?.textContent).toBe('Expected rent, receipts, arrears, cash and occupancy over the selected period.');
    expect(Array.from(document.querySelectorAll('.nav-section')).map((n) => n.textContent)).toEqual(['Overview', 'Lettings', 'Finance', 'System']);
    expect(Array.from(document.querySelectorAll('.nav-item')).map((n) => n.textContent)).toEqual(['Dashboard', 'Tenants & leases', 'Receipts', 'Settings']);
    expect(document.querySelector('.nav-item.active')?.getAttribute('aria-current')).toBe('page');
    expect(document.querySelector('.sidebar-footer')?.textContent).toBe('v2.1.0 · SYSCOHADA · XOF100% local data · network only for updates');
    expect(document.querySelector('.brand-name small')?.getAttribute('title')).toBe('Résidences Azur');
    expect(rentSync.mock.calls).toEqual([['2026-03-31', 'SYSCOHADA', 'en', undefined]]);
    expect(document.querySelector('.owner-filter')).toBeNull();
    fireEvent.click(screen.getByText('Receipts'));
    expect(screen.getByTestId('probe').textContent).toMatch(/^payments\|/);
  });

  test('rent months left out by a closed period show in a closable banner, one line per closing', async () => {
    const month = (periodKey: string, owner: string) => ({ leaseId: 'L1', periodKey, start: '2026-01-01', end: '2026-03-31', owner });
    rentSync.mockResolvedValueOnce({ inserted: 2, skipped: 0, closed: [month('2026-02', 'SCI Azur'), month('2026-03', 'SCI Azur'), month('2026-03', 'Awa Koffi')] } as never);
    core = fakeCore({ bootstrap: () => answer() });
    await mount();
    const banner = screen.getByText(/2 loyer\(s\) non émis/).closest('.banner')!;
    expect(Array.from(banner.querySelectorAll('.banner-body > div')).map((d) => d.textContent)).toEqual([
      '2 loyer(s) non émis : la période est arrêtée pour SCI Azur du 01/01/2026 au 31/03/2026.',
      '1 loyer(s) non émis : la période est arrêtée pour Awa Koffi du 01/01/2026 au 31/03/2026.',
    ]);
    fireEvent.click(banner.querySelector('button')!);
    expect(screen.queryByText(/non émis/)).toBeNull();
  });

  test('a screen that does not exist yet shows a placeholder and no navigation entry', async () => {
    core = fakeCore({ bootstrap: () => answer() });
    await mount();
    expect(document.querySelectorAll('.nav-item')).toHaveLength(0);
    expect(document.querySelector('.main .empty')?.textContent).toContain('Tableau de bord');
  });

  test('manager profile: owner filter, scope callout, and navigate with a focus target clears it from a screen outside the filter', async () => {
    registerScreens();
    core = fakeCore({
      bootstrap: () => answer({ organization: organization({ usageProfile: 'manager' }) }),
      list_owners: () => [
        { id: 'o1', displayName: 'Alice Adé', archivedAt: null },
        { id: 'o2', displayName: 'Bob SARL', archivedAt: '2026-01-02T00:00:00Z' },
      ],
    });
    await mount();
    expect(core.callsOf('list_owners')[0]).toEqual({ includeArchived: true });
    expect(Array.from(document.querySelectorAll('.nav-item')).map((n) => n.textContent)).toContain('Propriétaires');
    const select = screen.getByLabelText('Propriétaire affiché') as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual(['Tous les propriétaires', 'Alice Adé', 'Bob SARL (archivé)']);
    fireEvent.change(select, { target: { value: 'o1' } });
    expect(document.querySelector('.owner-filter')?.className).toBe('owner-filter active');
    expect(document.querySelector('.callout')?.textContent).toContain('Affichage limité à Alice Adé');
    expect(screen.getByTestId('probe').textContent).toBe('dashboard|o1|nullgo-paymentsgo-tenantsgo-settings');

    // From the payments screen (inside the filter) the filter stays.
    await act(async () => { fireEvent.click(screen.getByText('go-payments')); });
    await act(async () => { fireEvent.click(screen.getByText('go-tenants')); });
    expect(screen.getByTestId('probe').textContent).toMatch(/^tenants\|o1\|\{"tenantId":"t1"\}/);

    // From the settings screen (outside it) a focus target resets it.
    await act(async () => { fireEvent.click(screen.getByText('go-settings')); });
    expect(document.querySelector('.owner-filter')).toBeNull();
    await act(async () => { fireEvent.click(screen.getByText('go-payments')); });
    expect(screen.getByTestId('probe').textContent).toMatch(/^payments\|\|\{"leaseId":"l1"\}/);
  });

  test('owner profile: the filter is always empty', async () => {
    registerScreens();
    core = fakeCore({ bootstrap: () => answer() });
    await mount();
    expect(core.callsOf('list_owners')).toEqual([]);
    expect(screen.getByTestId('probe').textContent).toMatch(/^dashboard\|\|null/);
    expect(Array.from(document.querySelectorAll('.nav-item')).map((n) => n.textContent)).not.toContain('Propriétaires');
  });

  test('banners: carry-over, structure, geographic notice and owner-less texts', async () => {
    registerScreens();
    core = fakeCore({
      bootstrap: () => answer({
        startupNotice: { kind: 'migrated', from: '/old.db', to: '/new.db', backupPath: '/b/backup.db', backupSha256: 'ab12', sha256: 'cd34', bytes: 10, legacyRenamedTo: '/old.db.migrated' },
        structureIssues: [
          { propertyId: 'p1', name: 'Villa Iroko', category: 'single', propertyType: 'house', code: 'SINGLE_HAS_MANY_UNITS', activeUnits: 2 },
          { propertyId: 'p2', name: 'Immeuble Lagune', category: 'multi', propertyType: 'building', code: 'MULTI_HAS_ONE_UNIT', activeUnits: 1 },
        ],
        geoNotice: { regions: 1, cities: 3, properties: ['Villa Iroko', 'Duplex Akpakpa'] },
      }),
      dismiss_geo_notice: () => null,
    });
    await mount();
    const banners = Array.from(document.querySelectorAll('.main > .banner'));
    expect(banners.map((b) => b.className)).toEqual(['banner info', 'banner warn', 'banner info']);
    expect(banners[0].querySelector('.banner-detail')?.textContent).toBe('/b/backup.db · sha256 ab12');
    expect(banners[1].textContent).toContain('2 biens sont à restructurer');
    expect(banners[1].querySelector('.banner-detail')?.textContent).toBe('Villa Iroko · Immeuble Lagune');
    expect(banners[2].querySelector('.banner-body')?.firstChild?.textContent).toBe(
      'Région corrigée pour 1 bien. Nom officiel de la ville rétabli pour 3 biens. Le référentiel géographique a été révisé ; le détail de chaque correction figure dans le journal d’audit.');
    fireEvent.click(banners[0].querySelector('button')!);
    fireEvent.click(banners[1].querySelector('button[aria-label="Masquer ce message"]')!);
    await act(async () => { fireEvent.click(banners[2].querySelector('button')!); });
    expect(core.callsOf('dismiss_geo_notice')).toEqual([{}]);
    expect(document.querySelectorAll('.main > .banner')).toHaveLength(0);
  });

  test('a failed lock from the button shows in the frame\'s error banner; the frame stays', async () => {
    core = fakeCore({
      bootstrap: () => answer({ security: { encrypted: true, locked: false, autoLockMinutes: 0, plaintextBackupPath: null, minPasswordChars: 10 } }),
      lock_database: () => { throw new Refusal('INTERNAL:lock'); },
    });
    await mount();
    const lock = screen.getByRole('button', { name: 'Verrouiller' });
    expect(lock.getAttribute('title')).toBe('Fermer la base et redemander le mot de passe');
    await act(async () => { fireEvent.click(lock); });
    await act(async () => { await Promise.resolve(); });
    expect(document.querySelector('.card.setup')).toBeNull();
    expect(document.querySelector('.app .page-header h1')?.textContent).toBe('Tableau de bord');
    const banner = screen.getByRole('alert');
    expect(banner.className).toBe('banner error');
    expect(banner.parentElement?.className).toBe('main');
    expect(banner.textContent).toBe('Le noyau est bloqué après une erreur interne : redémarrez l’application.');
    expect(core.callsOf('bootstrap')).toHaveLength(1);
    // Closed by its button; a lock that then works goes on to the unlock screen.
    fireEvent.click(banner.querySelector('button')!);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('a failed dismissal of the geographic notice keeps the frame and the notice, and shows the error', async () => {
    let fail = true;
    core = fakeCore({
      bootstrap: () => answer({ geoNotice: { regions: 1, cities: 0, properties: ['Villa Iroko'] } }),
      dismiss_geo_notice: () => { if (fail) throw new Refusal('SQLITE|disk I/O error'); return null; },
    });
    await mount();
    const geo = () => document.querySelector('.main > .banner.info');
    await act(async () => { fireEvent.click(geo()!.querySelector('button')!); });
    await act(async () => { await Promise.resolve(); });
    expect(document.querySelector('.card.setup')).toBeNull();
    const banner = screen.getByRole('alert');
    expect(banner.querySelector('.banner-body')?.firstChild?.textContent).toBe('Erreur de base de données.');
    expect(banner.querySelector('.banner-detail')?.textContent).toBe('disk I/O error');
    expect(geo()).not.toBeNull();
    // The next attempt clears the error and, once it works, the notice goes.
    fail = false;
    await act(async () => { fireEvent.click(geo()!.querySelector('button')!); });
    await act(async () => { await Promise.resolve(); });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(geo()).toBeNull();
  });

  test('a start-up load that fails after a successful lock still shows the unreachable-core screen', async () => {
    let calls = 0;
    core = fakeCore({
      bootstrap: () => {
        calls += 1;
        if (calls > 1) throw new Refusal('IO|connection refused');
        return answer({ security: { encrypted: true, locked: false, autoLockMinutes: 0, plaintextBackupPath: null, minPasswordChars: 10 } });
      },
      lock_database: () => ({}),
    });
    await mount();
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Verrouiller' })); });
    await act(async () => { await Promise.resolve(); await Promise.resolve(); });
    expect(document.querySelector('.card.setup .mono')?.textContent).toBe('IO|connection refused');
  });

  test('the automatic update check runs once and its answer shows a banner', async () => {
    core = fakeCore({
      bootstrap: () => answer({ updates: { autoCheck: true, endpoint: 'https://u', defaultEndpoint: 'https://u', lastCheckedAt: null, lastResult: null } }),
      check_for_updates: () => ({ version: '2.2.0' }),
    });
    await mount();
    await act(async () => { await Promise.resolve(); });
    expect(core.callsOf('check_for_updates')).toEqual([{ trigger: 'startup' }]);
    expect(document.querySelector('.main > .banner.info')?.textContent).toContain(
      'Quillmere 2.2.0 est disponible (version installée : 2.1.0).');
  });
});

describe('timers', () => {
  test('a change of day within the minute stores the new date and synchronises rent once', async () => {
    vi.useFakeTimers();
    let today = '2026-03-31';
    core = fakeCore({ bootstrap: () => answer(), current_date: () => today });
    await mount();
    expect(rentSync).toHaveBeenCalledTimes(1);
    await act(async () => { await vi.advanceTimersByTimeAsync(DATE_TICK_MS); });
    expect(rentSync).toHaveBeenCalledTimes(1);
    today = '2026-04-01';
    await act(async () => { await vi.advanceTimersByTimeAsync(DATE_TICK_MS); });
    expect(rentSync).toHaveBeenCalledTimes(2);
    expect(rentSync.mock.calls[1]).toEqual(['2026-04-01', 'SYSCOHADA', 'fr', undefined]);
    await act(async () => { await vi.advanceTimersByTimeAsync(DATE_TICK_MS); });
    expect(rentSync).toHaveBeenCalledTimes(2);
    expect(core.callsOf('current_date')).toHaveLength(3);
  });

  test('auto-lock: locks at the first poll after the delay; activity resets the count', async () => {
    vi.useFakeTimers();
    let locked = false;
    core = fakeCore({
      bootstrap: () => answer(locked
        ? { organization: null, security: { encrypted: true, locked: true, autoLockMinutes: 5, plaintextBackupPath: null, minPasswordChars: 10 } }
        : { security: { encrypted: true, locked: false, autoLockMinutes: 5, plaintextBackupPath: null, minPasswordChars: 10 } }),
      lock_database: () => { locked = true; return {}; },
      current_date: () => '2026-03-31',
    });
    await mount();
    await act(async () => { await vi.advanceTimersByTimeAsync(4 * 60_000); });
    fireEvent.mouseMove(window);
    await act(async () => { await vi.advanceTimersByTimeAsync(4 * 60_000 + 45_000); });
    expect(core.callsOf('lock_database')).toHaveLength(0);
    await act(async () => { await vi.advanceTimersByTimeAsync(AUTO_LOCK_POLL_MS); });
    expect(core.callsOf('lock_database')).toHaveLength(1);
    await act(async () => { await vi.advanceTimersByTimeAsync(0); });
    expect(document.querySelector('.lock-card')).not.toBeNull();
  });

  test('auto-lock waits while the recovery key is on screen; it counts again after Done', async () => {
    vi.useFakeTimers();
    const { SecurityPanel } = await import('../security/SecurityPanel');
    const status = { encrypted: true, locked: false, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 };
    screenComponents.dashboard = function Panel() {
      return <SecurityPanel status={status} onStatus={() => undefined} setError={() => undefined} setMessage={() => undefined} />;
    };
    const code = 'ABCDE-FGHJK-MNPQR-STVWX-YZ012-34567-89ABC-DEFGH';
    let locked = false;
    core = fakeCore({
      bootstrap: () => answer(locked ? { organization: null, security: { ...status, locked: true } } : { security: status }),
      rotate_recovery_code: () => code,
      lock_database: () => { locked = true; return {}; },
      current_date: () => '2026-03-31',
    });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Nouvelle clé de récupération…' }));
    fireEvent.change(screen.getByLabelText('Mot de passe actuel'), { target: { value: 'bonne phrase' } });
    fireEvent.click(screen.getByRole('button', { name: 'Générer' }));
    await act(async () => { await vi.advanceTimersByTimeAsync(0); });
    expect(screen.getByLabelText('Clé de récupération').textContent).toBe(code);
    // Well past the 15-minute delay without a move: the key is still there, nothing locked.
    await act(async () => { await vi.advanceTimersByTimeAsync(40 * 60_000); });
    expect(core.callsOf('lock_database')).toHaveLength(0);
    expect(document.querySelector('.lock-card')).toBeNull();
    expect(screen.getByLabelText('Clé de récupération').textContent).toBe(code);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Terminer' }));
    fireEvent.click(screen.getByRole('button', { name: 'Terminer quand même' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => { await vi.advanceTimersByTimeAsync(15 * 60_000 + AUTO_LOCK_POLL_MS); });
    expect(core.callsOf('lock_database')).toHaveLength(1);
  });

  test('closing: pending drafts get at most 2 s, then the window is destroyed; later requests are ignored', async () => {
    vi.useFakeTimers();
    const { useFormDraft } = await import('./drafts');
    function Draft() {
      useFormDraft({ key: 'lease:new', value: { rent: '1' }, onRestore: () => undefined, isBlank: () => false });
      return null;
    }
    screenComponents.dashboard = Draft;
    core = fakeCore({
      bootstrap: () => answer(),
      save_form_draft: () => new Promise(() => undefined),
      window_destroy: () => null,
    });
    await mount();
    await act(async () => { await vi.advanceTimersByTimeAsync(100); });
    const event = new CustomEvent(CLOSE_REQUESTED_EVENT, { cancelable: true });
    await act(async () => { window.dispatchEvent(event); });
    expect(event.defaultPrevented).toBe(true);
    expect(core.callsOf('save_form_draft')).toEqual([{ key: 'lease:new', payload: '{"rent":"1"}' }]);
    await act(async () => { await vi.advanceTimersByTimeAsync(CLOSE_FLUSH_LIMIT_MS - 1); });
    expect(core.callsOf('window_destroy')).toHaveLength(0);
    await act(async () => { await vi.advanceTimersByTimeAsync(1); });
    expect(core.callsOf('window_destroy')).toEqual([{}]);
    const later = new CustomEvent(CLOSE_REQUESTED_EVENT, { cancelable: true });
    await act(async () => { window.dispatchEvent(later); });
    expect(later.defaultPrevented).toBe(false);
  });
});
