import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../lib/api';
import { translate } from '../lib/i18n';
import type { Locale, Organization } from '../lib/types';
import { Icon } from '../controls/icons';
import { ErrorBanner } from '../controls/notices';
import { OrganizationForm } from './OrganizationForm';
import { ProfileCards, type UsageProfile } from './profile';

const NAME_INPUT_ID = 'setup-organization-name';

/** The first screen of a new database: the usage profile, then the organization form. */
export function OrganizationSetup({ onSaved }: { onSaved: (organization: Organization) => void }) {
  const [language, setLanguage] = useState<Locale>('fr');
  const [profile, setProfile] = useState<UsageProfile>('owner');
  const [step, setStep] = useState<'profile' | 'organization'>('profile');
  const [error, setError] = useState<string | null>(null);
  const moved = useRef(false);
  const t = (key: string) => translate(language, key);

  // Moving between the steps puts the keyboard focus where the new step begins.
  useEffect(() => {
    if (!moved.current) return;
    if (step === 'organization') document.getElementById(NAME_INPUT_ID)?.focus();
    else (document.querySelector('.setup .choice-card.active') as HTMLElement | null)?.focus();
  }, [step]);

  const saved = async (organization: Organization) => {
    setError(null);
    try {
      onSaved(await api.setUsageProfile({ usageProfile: profile }));
    } catch (rejection) {
      setError(errorText(rejection));
      onSaved(organization);
    }
  };

  const go = (next: 'profile' | 'organization') => {
    moved.current = true;
    setStep(next);
  };

  return (
    <div className="center-screen">
      <section className="card setup" aria-labelledby="setup-title" lang={language}>
        <div className="setup-head">
          <h1 id="setup-title">{t('setup.title')}</h1>
          <div className="setup-language" role="group" aria-label={`${translate('fr', 'setup.locale')} / ${translate('en', 'setup.locale')}`}>
            {(['fr', 'en'] as const).map((choice) => (
              <button
                key={choice}
                type="button"
                lang={choice}
                className={choice === language ? 'btn small primary' : 'btn small'}
                aria-pressed={choice === language}
                onClick={() => setLanguage(choice)}
              >
                {choice === 'fr' ? 'Français' : 'English'}
              </button>
            ))}
          </div>
        </div>
        {step === 'profile' && (
          <div className="stack setup-step">
            <h2 id="setup-profile">{t('profile.question')}</h2>
            <p className="muted">{t('profile.questionIntro')}</p>
            <ProfileCards value={profile} onChange={setProfile} locale={language} labelledBy="setup-profile" autoFocus />
            <div className="actions">
              <button type="button" className="btn primary" onClick={() => go('organization')}>
                <Icon name="check" size={16} />
                {t('profile.continue')}
              </button>
            </div>
          </div>
        )}
        <div className="stack setup-step" hidden={step !== 'organization'}>
          <div className="setup-step-head">
            <p className="muted">{t('setup.subtitle')}</p>
            <button type="button" className="btn small" onClick={() => go('profile')}>
              <Icon name="chevron-left" size={14} />
              {t('setup.back')}
            </button>
          </div>
          {error && <ErrorBanner error={error} locale={language} onClose={() => setError(null)} />}
          <OrganizationForm initial={null} profile={profile} onSaved={(organization) => void saved(organization)} onLocaleChange={setLanguage} locale={language} nameId={NAME_INPUT_ID} />
        </div>
      </section>
    </div>
  );
}
