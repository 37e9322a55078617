import { textPair } from '../lib/api';
import type { Translator } from '../controls/context';
import { Icon } from '../controls/icons';
import { BannerClose } from '../controls/notices';
import type { AvailableUpdate, GeoNotice, Locale, StartupNotice, StructureIssue } from '../lib/types';
import type { ClosedRentMonth } from '../controls/context';
import { formatDate } from '../lib/i18n';

const words = {
  migrated: textPair(
    'Wrenfold Vodedud est devenu Quillmere : vos données ont été reprises et l’ancienne base a été renommée, non supprimée. Sauvegarde vérifiée avant reprise :',
    'Wrenfold Vodedud is now Quillmere: your data has been carried over and the previous database was renamed, not deleted. Verified backup taken beforehand:'),
  close: textPair('Fermer', 'Dismiss'),
  view: textPair('Voir', 'View'),
};

function updateText(language: Locale, version: string, installed: string): string {
  return language === 'en'
    ? `Quillmere ${version} is available (installed: ${installed}). Install it from Settings › About, after your confirmation.`
    : `Quillmere ${version} est disponible (version installée : ${installed}). L’installation se fait depuis Paramètres › À propos, après votre confirmation.`;
}

export function MigratedBanner({ notice, language, onDismiss }: {
  notice: Extract<StartupNotice, { kind: 'migrated' }>;
  language: Locale;
  onDismiss: () => void;
}) {
  return (
    <div className="banner info">
      <Icon name="check-circle" size={18} />
      <div className="banner-body">
        {words.migrated[language]}
        <span className="banner-detail">{notice.backupPath} · sha256 {notice.backupSha256}</span>
      </div>
      <BannerClose label={words.close[language]} onClick={onDismiss} />
    </div>
  );
}

export function StructureBanner({ issues, t, showAction, onAction, onDismiss }: {
  issues: readonly StructureIssue[];
  t: Translator;
  showAction: boolean;
  onAction: () => void;
  onDismiss: () => void;
}) {
  const text = issues.length === 1 ? t('structure.banner.one') : t('structure.banner.other', { count: issues.length });
  return (
    <div className="banner warn" role="status">
      <Icon name="alert" size={18} />
      <div className="banner-body">
        {text}
        <span className="banner-detail">{issues.map((issue) => issue.name).join(' · ')}</span>
      </div>
      {showAction && (
        <button type="button" className="btn small banner-action" onClick={onAction}>
          {t('structure.bannerAction')}
        </button>
      )}
      <BannerClose label={t('common.dismiss')} onClick={onDismiss} />
    </div>
  );
}

export function geoNoticeText(notice: GeoNotice, t: Translator): string {
  const parts: string[] = [];
  if (notice.regions !== 0) {
    parts.push(notice.regions === 1 ? t('geo.notice.regions.one') : t('geo.notice.regions.other', { count: notice.regions }));
  }
  if (notice.cities !== 0) {
    parts.push(notice.cities === 1 ? t('geo.notice.cities.one') : t('geo.notice.cities.other', { count: notice.cities }));
  }
  parts.push(t('geo.notice.detail'));
  return parts.join(' ');
}

export function GeoBanner({ notice, t, onDismiss }: { notice: GeoNotice; t: Translator; onDismiss: () => void }) {
  return (
    <div className="banner info" role="status">
      <Icon name="map-pin" size={18} />
      <div className="banner-body">
        {geoNoticeText(notice, t)}
        <span className="banner-detail">{(notice.properties ?? []).join(' · ')}</span>
      </div>
      <BannerClose label={t('common.dismiss')} onClick={onDismiss} />
    </div>
  );
}

export function UpdateBanner({ update, appVersion, language, onView, onDismiss }: {
  update: AvailableUpdate;
  appVersion: string;
  language: Locale;
  onView: () => void;
  onDismiss: () => void;
}) {
  return (
    <div className="banner info">
      <Icon name="download" size={18} />
      <div className="banner-body">{updateText(language, String(update.version), appVersion)}</div>
      <button type="button" className="btn small banner-action" onClick={onView}>
        {words.view[language]}
      </button>
      <BannerClose label={words.close[language]} onClick={onDismiss} />
    </div>
  );
}

export function OwnerScopeCallout({ ownerName, t, onClear }: { ownerName: string; t: Translator; onClear: () => void }) {
  return (
    <div className="callout">
      <Icon name="users" size={16} />
      <div>{t('ownerFilter.scope', { owner: ownerName })}</div>
      <button type="button" className="btn small" onClick={onClear}>
        {t('ownerFilter.clear')}
      </button>
    </div>
  );
}

/** The closings that kept rent months from being issued: one line per closing, with its count. */
export function closedRentLines(closed: readonly ClosedRentMonth[], language: Locale): string[] {
  const groups = new Map<string, { month: ClosedRentMonth; count: number }>();
  for (const month of closed) {
    const key = `${month.start}|${month.end}|${month.owner}`;
    const group = groups.get(key);
    if (group) group.count += 1;
    else groups.set(key, { month, count: 1 });
  }
  return [...groups.values()].map(({ month, count }) => {
    const start = formatDate(language, month.start);
    const end = formatDate(language, month.end);
    return language === 'en'
      ? `${count} rent charge(s) not issued: the period is closed for ${month.owner} from ${start} to ${end}.`
      : `${count} loyer(s) non émis : la période est arrêtée pour ${month.owner} du ${start} au ${end}.`;
  });
}

export function ClosedRentBanner({ closed, language, onDismiss }: {
  closed: readonly ClosedRentMonth[];
  language: Locale;
  onDismiss: () => void;
}) {
  return (
    <div className="banner warn" role="status">
      <Icon name="alert" size={18} />
      <div className="banner-body">
        {closedRentLines(closed, language).map((line) => (
          <div key={line}>{line}</div>
        ))}
      </div>
      <BannerClose label={words.close[language]} onClick={onDismiss} />
    </div>
  );
}
