import { useEffect, type ReactNode } from 'react';
import { textPair } from '../lib/api';
import type { AppContextValue } from '../controls/context';
import { EmptyState } from '../controls/display';
import { Icon } from '../controls/icons';
import { ErrorBanner } from '../controls/notices';
import { ClosedRentBanner, GeoBanner, MigratedBanner, OwnerScopeCallout, StructureBanner, UpdateBanner } from './Banners';
import type { ClosedRentMonth } from '../controls/context';
import { rememberLocale } from '../lib/locale';
import { entryOf, navigationEntries, navigationSections, type NavigationEntry } from './navigation';
import { OwnerFilter, type OwnerSummary } from './OwnerFilter';
import { screenComponents } from './screens';
import type { AvailableUpdate, BootstrapAnswer } from '../lib/types';

const words = {
  lockTitle: textPair('Fermer la base et redemander le mot de passe', 'Close the database and ask for the password again'),
  notYet: textPair('Cet écran n’est pas encore disponible dans cette version.', 'This screen is not available in this version yet.'),
};

/** The navigation entries shown: screens that exist, the owners entry only for managers. */
export function visibleEntries(usageProfile: string): NavigationEntry[] {
  return navigationEntries.filter(
    (entry) => screenComponents[entry.key] !== undefined && (!entry.managerOnly || usageProfile === 'manager'),
  );
}

export interface MainFrameProps {
  app: AppContextValue;
  answer: BootstrapAnswer;
  screen: string;
  setScreen: (screen: string) => void;
  owners: readonly OwnerSummary[];
  ownerFilterShown: boolean;
  ownerFound: boolean;
  banners: {
    migratedDismissed: boolean;
    dismissMigrated: () => void;
    structureDismissed: boolean;
    dismissStructure: () => void;
    dismissGeo: () => void;
    update: AvailableUpdate | null;
    dismissUpdate: () => void;
    closedRent?: readonly ClosedRentMonth[];
    dismissClosedRent?: () => void;
    /** The error of a failed action of the frame, or null. */
    actionError?: string | null;
    dismissActionError?: () => void;
  };
  onLock: () => void;
  profileQuestion: ReactNode;
}

export function MainFrame(props: MainFrameProps) {
  const { app, answer, screen, setScreen, owners, ownerFilterShown, ownerFound, banners, onLock, profileQuestion } = props;
  const { organization, locale, t } = app;

  // The screens shown before the database is open take their language from here.
  useEffect(() => {
    rememberLocale(locale);
  });

  const entry = entryOf(screen);
  const Screen = screenComponents[entry.key];
  const shown = visibleEntries(organization.usageProfile);
  const notice = answer.startupNotice;

  return (
    <div className="app">
      <aside className="sidebar" aria-label="navigation">
        <div className="brand">
          <img className="brand-mark" src="/app-icon.png" width={34} height={34} alt="" />
          <div className="brand-name">
            Quillmere
            <small title={organization.name}>{organization.name}</small>
          </div>
        </div>
        {navigationSections.map((section) => {
          const items = shown.filter((item) => item.section === section.key);
          if (items.length === 0) return null;
          return (
            <div key={section.key} className="nav-group" role="group" aria-labelledby={`nav-section-${section.key}`}>
              <div className="nav-section" id={`nav-section-${section.key}`}>{section.title[locale]}</div>
              {items.map((item) => {
                const active = item.key === entry.key;
                return (
                  <button
                    key={item.key}
                    type="button"
                    className={active ? 'nav-item active' : 'nav-item'}
                    aria-current={active ? 'page' : undefined}
                    onClick={() => setScreen(item.key)}
                  >
                    <Icon name={item.icon} size={18} />
                    {t(item.labelKey)}
                  </button>
                );
              })}
            </div>
          );
        })}
        <div className="sidebar-footer">
          <b>v{answer.appVersion}</b> · {organization.accountingStandard} · {organization.reportingCurrency}
          <br />
          {t('app.footerNetwork')}
        </div>
      </aside>
      <main className="main">
        <div className="page-header">
          <div>
            <h1>{t(entry.labelKey)}</h1>
            <p className="subtitle">{entry.subtitle[locale]}</p>
          </div>
          <div className="row">
            {ownerFilterShown && (
              <OwnerFilter owners={owners} value={app.ownerFilter} onChange={app.setOwnerFilter} t={t} />
            )}
            {answer.security.encrypted && (
              <button type="button" className="btn small" title={words.lockTitle[locale]} onClick={onLock}>
                <Icon name="lock" size={14} />
                {t('security.lockNow')}
              </button>
            )}
          </div>
        </div>

        {banners.actionError != null && (
          <ErrorBanner error={banners.actionError} locale={locale} onClose={banners.dismissActionError} />
        )}
        {notice?.kind === 'migrated' && !banners.migratedDismissed && (
          <MigratedBanner notice={notice} language={locale} onDismiss={banners.dismissMigrated} />
        )}
        {answer.structureIssues.length > 0 && !banners.structureDismissed && (
          <StructureBanner
            issues={answer.structureIssues}
            t={t}
            showAction={entry.key !== 'properties'}
            onAction={() => setScreen('properties')}
            onDismiss={banners.dismissStructure}
          />
        )}
        {answer.geoNotice && <GeoBanner notice={answer.geoNotice} t={t} onDismiss={banners.dismissGeo} />}
        {banners.update && (
          <UpdateBanner
            update={banners.update}
            appVersion={answer.appVersion}
            language={locale}
            onView={() => setScreen('settings')}
            onDismiss={banners.dismissUpdate}
          />
        )}
        {banners.closedRent && banners.closedRent.length > 0 && (
          <ClosedRentBanner closed={banners.closedRent} language={locale} onDismiss={() => banners.dismissClosedRent?.()} />
        )}
        {ownerFilterShown && ownerFound && (
          <OwnerScopeCallout ownerName={app.ownerFilterName} t={t} onClear={() => app.setOwnerFilter('')} />
        )}

        {Screen ? (
          <Screen key={screen} />
        ) : (
          <div className="card" key={screen}>
            <EmptyState icon={entry.icon} title={t(entry.labelKey)}>
              {words.notYet[locale]}
            </EmptyState>
          </div>
        )}
      </main>
      {profileQuestion}
    </div>
  );
}
