// The reminder of the properties whose asset values are incomplete: it comes back only when more
// of them are incomplete than when it was last dismissed.
import { useState } from 'react';
import { patrimonyCompleteness, type PatrimonyValues } from '../../vodedud-core/patrimony';
import { useApp } from '../controls/context';
import { Icon } from '../controls/icons';
import { BannerClose } from '../controls/notices';
import { translate } from '../lib/i18n';

export const REMINDER_KEY_PREFIX = 'quillmere.patrimonyReminder.';

interface ReminderProperty extends PatrimonyValues {
  readonly id: string;
  readonly archivedAt?: string | null;
}

function storedCount(key: string): number {
  try {
    const text = window.localStorage.getItem(key);
    const count = text === null ? 0 : Number.parseInt(text, 10);
    return Number.isFinite(count) ? count : 0;
  } catch {
    return 0;
  }
}

export function PatrimonyReminder({
  properties,
  onComplete,
}: {
  properties: readonly ReminderProperty[];
  onComplete: (propertyId: string) => void;
}) {
  const { t, locale, organization } = useApp();
  const key = REMINDER_KEY_PREFIX + String((organization as { id?: string }).id ?? '');
  const [dismissed, setDismissed] = useState(() => storedCount(key));
  const incomplete = properties.filter((p) => !p.archivedAt && patrimonyCompleteness(p).missing.length > 0);
  if (incomplete.length === 0 || incomplete.length <= dismissed) return null;
  const dismiss = () => {
    try {
      window.localStorage.setItem(key, String(incomplete.length));
    } catch {
      // The reminder is hidden for this visit all the same.
    }
    setDismissed(incomplete.length);
  };
  return (
    <div className="banner info patrimony-reminder" role="status">
      <Icon name="info" size={18} />
      <div className="banner-body">
        {translate(locale, incomplete.length === 1 ? 'patrimony.reminder.one' : 'patrimony.reminder.other', {
          count: incomplete.length,
        })}{' '}
        <button type="button" className="btn link" onClick={() => onComplete(incomplete[0]!.id)}>
          {t('patrimony.complete')}
        </button>
      </div>
      <BannerClose label={t('common.dismiss')} onClick={dismiss} />
    </div>
  );
}
