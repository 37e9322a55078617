import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api, errorText, windowDestroy } from '../lib/api';
import { translatorFor } from '../lib/i18n';
import { AppContext, type AppContextValue, type ClosedRentMonth, type FocusTarget } from '../controls/context';
import { idleLockHeld } from '../controls/idleLock';
import { flushFormDrafts } from './drafts';
import { MainFrame } from './MainFrame';
import { ownerFilterScreens } from './navigation';
import { useOwnerList } from './OwnerFilter';
import { synchronizeRent } from './rent';
import { startComponents } from './screens';
import {
  CheckingScreen,
  LoadingScreen,
  SetupPlaceholder,
  StartupFailureScreen,
  UnlockPlaceholder,
  UnreachableScreen,
} from './StartScreens';
import { asLocale, type AvailableUpdate, type BootstrapAnswer, type Organization } from '../lib/types';

/** Period of the date check, in milliseconds. */
export const DATE_TICK_MS = 60_000;
/** Period of the start-up answer's polling while the core checks the database, in milliseconds. */
export const CHECK_POLL_MS = 300;
/** Period of the idle check of an encrypted database, in milliseconds. */
export const AUTO_LOCK_POLL_MS = 15_000;
/** Longest wait for pending drafts when the window is closed, in milliseconds. */
export const CLOSE_FLUSH_LIMIT_MS = 2_000;
/** The event the desktop shell dispatches on the first close request of the window. */
export const CLOSE_REQUESTED_EVENT = 'quillmere:close-requested';

const ACTIVITY_EVENTS = ['mousemove', 'mousedown', 'keydown', 'wheel', 'touchstart'] as const;

/** Issues the rent of the day; the months a closed period left out are handed to `onClosed`. */
function startRentSync(today: string, organization: Organization, onClosed: (closed: ClosedRentMonth[]) => void): void {
  synchronizeRent(today, organization.accountingStandard, asLocale(organization.locale))
    .then(
      (outcome) => {
        if (outcome.closed.length > 0) onClosed(outcome.closed);
      },
      (error) => {
        console.error('rent sync', error);
      },
    )
    .finally(() => {
      // The day the start-up synchronisation last finished, readable by whoever drives the page.
      document.documentElement.dataset.rentSynced = today;
    });
}

/** The months already reported and the new ones, each lease's month once. */
export function mergeClosedMonths(shown: readonly ClosedRentMonth[], added: readonly ClosedRentMonth[]): ClosedRentMonth[] {
  const merged = [...shown];
  for (const month of added) {
    if (!merged.some((m) => m.leaseId === month.leaseId && m.periodKey === month.periodKey)) merged.push(month);
  }
  return merged;
}

/** The root component: start-up state, the choice of start screen, the frame's timers and the orderly close. */
export function App() {
  const [answer, setAnswer] = useState<BootstrapAnswer | null>(null);
  const [startError, setStartError] = useState<string | null>(null);
  // A failed action of the frame (hiding a notice, locking): shown in the frame's error banner,
  // while the start-up error is kept for a start-up load that cannot reach the core.
  const [actionError, setActionError] = useState<string | null>(null);
  const [screen, setScreen] = useState<string>('dashboard');
  const [focus, setFocus] = useState<FocusTarget | null>(null);
  const [migratedDismissed, setMigratedDismissed] = useState(false);
  const [structureDismissed, setStructureDismissed] = useState(false);
  const [profilePostponed, setProfilePostponed] = useState(false);
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const [ownerFilter, setOwnerFilter] = useState('');
  const [closedRent, setClosedRent] = useState<ClosedRentMonth[]>([]);
  const autoCheckDone = useRef(false);
  const lastActivity = useRef(Date.now());
  const answerRef = useRef(answer);
  answerRef.current = answer;
  const screenRef = useRef(screen);
  screenRef.current = screen;

  /** Asks the start-up answer again; a full refresh also counts as activity and starts the rent. */
  const load = useCallback(async (full: boolean) => {
    try {
      const next = await api.bootstrap();
      setAnswer(next);
      setStartError(null);
      if (!full) return;
      lastActivity.current = Date.now();
      if (next.organization && !next.security.locked) startRentSync(next.today, next.organization, setClosedRent);
    } catch (error) {
      setStartError(errorText(error));
    }
  }, []);

  const refresh = useCallback(() => load(true), [load]);
  const reloadOrganization = useCallback(() => load(false), [load]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  // While the core checks the file, the start-up answer is asked again until the check is over;
  // nothing else is sent meanwhile (the core would refuse it).
  const checking = answer?.startupNotice?.kind === 'checking';
  useEffect(() => {
    if (!checking) return undefined;
    const timer = setTimeout(() => void refresh(), CHECK_POLL_MS);
    return () => clearTimeout(timer);
  }, [checking, answer, refresh]);

  const organization = answer?.organization ?? null;
  const locked = answer?.security.locked ?? false;
  const encrypted = answer?.security.encrypted ?? false;
  const autoLockMinutes = answer?.security.autoLockMinutes ?? 0;
  const today = answer?.today ?? null;

  // Date tick: notice a change of day and generate the new day's rent.
  useEffect(() => {
    if (!today) return undefined;
    const timer = setInterval(() => {
      api.currentDate().then(
        (date) => {
          const current = answerRef.current;
          if (!current || typeof date !== 'string' || date === current.today) return;
          setAnswer((stored) => (stored ? { ...stored, today: date } : stored));
          if (current.organization && !current.security.locked) startRentSync(date, current.organization, setClosedRent);
        },
        () => undefined,
      );
    }, DATE_TICK_MS);
    return () => clearInterval(timer);
  }, [today, organization, locked]);

  // Automatic update check: at most once per load of the page, once the database is open.
  useEffect(() => {
    if (!answer || !answer.updates?.autoCheck || answer.security.locked || autoCheckDone.current) return;
    autoCheckDone.current = true;
    api.checkForUpdates('startup').then(
      (info) => {
        if (info) setUpdate(info);
      },
      (error) => console.error('update check', error),
    );
  }, [answer]);

  // Auto-lock of an encrypted database after the idle delay.
  useEffect(() => {
    if (!encrypted || locked || !(autoLockMinutes > 0)) return undefined;
    const onActivity = () => {
      lastActivity.current = Date.now();
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, { passive: true });
    const timer = setInterval(() => {
      // A screen that shows a one-time secret (the recovery key) holds the lock off;
      // the idle time counts again from the moment it lets go.
      if (idleLockHeld()) {
        lastActivity.current = Date.now();
        return;
      }
      if (Date.now() - lastActivity.current >= autoLockMinutes * 60_000) {
        api.lockDatabase().then(() => refresh()).catch((error) => console.error('auto-lock', error));
      }
    }, AUTO_LOCK_POLL_MS);
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity);
      clearInterval(timer);
    };
  }, [encrypted, locked, autoLockMinutes, refresh]);

  // Orderly close: save pending drafts (at most 2 s), then destroy the window.
  const closeHandled = useRef(false);
  useEffect(() => {
    const onCloseRequested = (event: Event) => {
      if (closeHandled.current) return;
      closeHandled.current = true;
      event.preventDefault();
      let limit: ReturnType<typeof setTimeout> | undefined;
      const timeUp = new Promise<void>((resolve) => {
        limit = setTimeout(resolve, CLOSE_FLUSH_LIMIT_MS);
      });
      Promise.race([flushFormDrafts(), timeUp])
        .catch(() => undefined)
        .finally(() => {
          clearTimeout(limit);
          windowDestroy().catch((error) => console.error('close handler', error));
        });
    };
    try {
      window.addEventListener(CLOSE_REQUESTED_EVENT, onCloseRequested);
    } catch (error) {
      console.error('close handler', error);
      return undefined;
    }
    return () => window.removeEventListener(CLOSE_REQUESTED_EVENT, onCloseRequested);
  }, []);

  // Owner filter: only under the manager profile, with the database open.
  const filterEnabled = answer !== null && !locked && organization?.usageProfile === 'manager';
  const effectiveOwner = filterEnabled ? ownerFilter : '';
  const owners = useOwnerList(filterEnabled, screen);
  const ownerList = owners.data ?? [];
  const chosenOwner = effectiveOwner ? ownerList.find((owner) => owner.id === effectiveOwner) : undefined;
  const ownerFilterName = chosenOwner?.displayName ?? '';
  const ownerFilterShown = filterEnabled && ownerFilterScreens.includes(screen);

  const navigate = useCallback((target: string, focusTarget?: FocusTarget) => {
    if (focusTarget !== undefined && !ownerFilterScreens.includes(screenRef.current)) setOwnerFilter('');
    setFocus(focusTarget ?? null);
    setScreen(target);
  }, []);

  const clearFocus = useCallback(() => setFocus(null), []);

  const locale = asLocale(organization?.locale);
  const t = useMemo(() => translatorFor(locale), [locale]);

  const syncRent = useCallback(
    (leases?: unknown[]) => {
      const current = answerRef.current;
      const org = current?.organization;
      if (!current || !org) return Promise.resolve({ inserted: 0, skipped: 0, closed: [] });
      // Wherever the synchronisation runs (a new lease, the payments screen, an import), the months
      // a closed period kept out are reported in the frame's banner, as at start-up.
      return synchronizeRent(current.today, org.accountingStandard, asLocale(org.locale), leases).then((outcome) => {
        if (outcome.closed.length > 0) setClosedRent((shown) => mergeClosedMonths(shown, outcome.closed));
        return outcome;
      });
    },
    [],
  );

  const context = useMemo<AppContextValue | null>(() => {
    if (!answer || !organization) return null;
    return {
      organization,
      locale,
      today: answer.today,
      appVersion: answer.appVersion,
      databasePath: answer.databasePath,
      geoDatasetVersion: answer.geoDatasetVersion,
      platform: answer.platform,
      security: answer.security,
      updates: answer.updates,
      t,
      refresh,
      reloadOrganization,
      syncRent,
      navigate,
      focus,
      clearFocus,
      ownerFilter: effectiveOwner,
      ownerFilterName,
      setOwnerFilter,
    };
  }, [answer, organization, locale, t, refresh, reloadOrganization, syncRent, navigate, focus, clearFocus, effectiveOwner, ownerFilterName]);

  if (startError !== null) return <UnreachableScreen error={startError} />;
  if (!answer) return <LoadingScreen />;
  if (answer.startupNotice?.kind === 'checking') return <CheckingScreen path={answer.startupNotice.path} />;
  if (answer.security.locked) {
    const Unlock = startComponents.unlock;
    return Unlock ? <Unlock security={answer.security} onUnlocked={() => void refresh()} /> : <UnlockPlaceholder security={answer.security} />;
  }
  const notice = answer.startupNotice;
  if (notice && (notice.kind === 'open_failed' || notice.kind === 'migration_failed')) {
    return <StartupFailureScreen notice={notice} />;
  }
  if (!organization || !context) {
    const Setup = startComponents.setup;
    return Setup ? <Setup onSaved={() => void refresh()} /> : <SetupPlaceholder />;
  }

  const ProfileQuestion = startComponents.profileQuestion;
  const profileQuestion = ProfileQuestion && !organization.profileConfirmedAt && !profilePostponed ? (
    <ProfileQuestion onLater={() => setProfilePostponed(true)} onAnswered={() => void reloadOrganization()} />
  ) : null;

  return (
    <AppContext.Provider value={context}>
      <MainFrame
        app={context}
        answer={answer}
        screen={screen}
        setScreen={setScreen}
        owners={ownerList}
        ownerFilterShown={ownerFilterShown}
        ownerFound={chosenOwner !== undefined}
        banners={{
          migratedDismissed,
          dismissMigrated: () => setMigratedDismissed(true),
          structureDismissed,
          dismissStructure: () => setStructureDismissed(true),
          dismissGeo: () => {
            setActionError(null);
            api.dismissGeoNotice().then(
              () => setAnswer((stored) => (stored ? { ...stored, geoNotice: null } : stored)),
              (error) => setActionError(errorText(error)),
            );
          },
          actionError,
          dismissActionError: () => setActionError(null),
          update,
          dismissUpdate: () => setUpdate(null),
          closedRent,
          dismissClosedRent: () => setClosedRent([]),
        }}
        onLock={() => {
          setActionError(null);
          api.lockDatabase().then(() => refresh(), (error) => setActionError(errorText(error)));
        }}
        profileQuestion={profileQuestion}
      />
    </AppContext.Provider>
  );
}
