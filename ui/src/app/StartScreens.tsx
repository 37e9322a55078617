import { describeError } from '../lib/errors';
import { translate } from '../lib/i18n';
import { Icon } from '../controls/icons';
import { storedLocale } from '../lib/locale';
import type { Locale, SecurityStatus, StartupNotice } from '../lib/types';

// The screens shown before an organization can be loaded speak French only.

/** The command that starts the desktop application during development. */
export const DEV_START_COMMAND = 'scripts/run';

export function UnreachableScreen({ error }: { error: string }) {
  return (
    <div className="center-screen">
      <div className="card setup">
        <h1>Quillmere</h1>
        <p>
          Le noyau de l’application est injoignable. Lancez l’application de bureau avec{' '}
          <kbd className="code">{DEV_START_COMMAND}</kbd> plutôt qu’un navigateur.
        </p>
        <p className="mono">{error}</p>
      </div>
    </div>
  );
}

export function LoadingScreen() {
  return (
    <div className="loading" aria-busy="true">
      <img src="/app-icon.png" width={72} height={72} alt="" />
      <strong className="brand-title">Quillmere</strong>
      <span className="muted">Préparation de vos données…</span>
    </div>
  );
}

/** Shown while the core reads every page of a file the last session did not close cleanly. */
export function CheckingScreen({ path }: { path: string }) {
  const language = storedLocale();
  return (
    <div className="loading" aria-busy="true" role="status" lang={language}>
      <img src="/app-icon.png" width={72} height={72} alt="" />
      <strong className="brand-title">{translate(language, 'start.checking')}</strong>
      <span className="muted">{translate(language, 'start.checkingDetail')}</span>
      <span className="muted mono">{path}</span>
    </div>
  );
}

function DetailLine({ error }: { error: string }) {
  const described = describeError(error, 'fr');
  return (
    <p>
      Détail : {described.message} <span className="mono">{described.detail ?? ''}</span>
    </p>
  );
}

type FailedNotice = Extract<StartupNotice, { kind: 'open_failed' | 'migration_failed' }>;

export function StartupFailureScreen({ notice }: { notice: FailedNotice }) {
  return (
    <div className="center-screen">
      <div className="card setup" role="alert">
        <h1>Quillmere</h1>
        {notice.kind === 'open_failed' ? (
          <>
            <p>
              <strong>La base de données n’a pas pu être ouverte.</strong> Aucune donnée n’a été modifiée.
            </p>
            <p>
              Fichier : <span className="mono">{notice.path}</span>
            </p>
            <DetailLine error={notice.error} />
            <p className="muted">
              Vérifiez l’espace disque et les droits sur le dossier, puis relancez. Si le fichier est corrompu,
              remplacez-le par la sauvegarde la plus récente (dossier « backups » à côté de la base, ou votre sauvegarde
              externe) en conservant une copie du fichier actuel.
            </p>
          </>
        ) : (
          <>
            <p>
              <strong>La reprise de vos données Wrenfold Vodedud a échoué.</strong> Rien n’a été modifié : votre base
              d’origine est intacte.
            </p>
            <p>
              Base d’origine : <span className="mono">{notice.legacyPath}</span>
            </p>
            <DetailLine error={notice.error} />
            <p className="muted">
              Quittez l’application, vérifiez que Wrenfold Vodedud n’est pas ouvert et que le disque n’est pas plein, puis
              relancez Quillmere. Si l’erreur persiste, copiez le fichier ci-dessus dans un dossier sûr et contactez le
              support.
            </p>
          </>
        )}
      </div>
    </div>
  );
}

/** Stand-in for the organization set-up while that screen is not part of the build. */
export function SetupPlaceholder() {
  const language: Locale = 'fr';
  return (
    <div className="center-screen">
      <section className="card setup" aria-labelledby="setup-title">
        <h1 id="setup-title">{translate(language, 'setup.title')}</h1>
        <p className="subtitle">{translate(language, 'setup.subtitle')}</p>
        <div className="callout">
          <Icon name="info" size={16} />
          <div>
            Cet écran accueillera la configuration de votre organisation : profil d’utilisation, nom, pays, devise de
            reporting, référentiel comptable et fuseau horaire. Aucune organisation n’existe encore dans cette base.
          </div>
        </div>
      </section>
    </div>
  );
}

/** Stand-in for the unlock screen while that screen is not part of the build. */
export function UnlockPlaceholder({ security }: { security: SecurityStatus }) {
  const language = storedLocale();
  const minimum = security.minPasswordChars;
  return (
    <div className="center-screen">
      <section className="card lock-card" aria-labelledby="lock-title">
        <div className="lock-head">
          <img src="/app-icon.png" width={56} height={56} alt="" />
          <h1 id="lock-title">Quillmere</h1>
        </div>
        <p lang={language}>
          {language === 'en'
            ? `The database is encrypted and locked. Unlocking with its password (at least ${minimum} characters) will be available on this screen.`
            : `La base est chiffrée et verrouillée. Le déverrouillage par son mot de passe (au moins ${minimum} caractères) sera disponible sur cet écran.`}
        </p>
      </section>
    </div>
  );
}
