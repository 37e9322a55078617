import { useApp } from '../controls/context';
import { FormField } from '../controls/forms';

/** The late-fee group shared by both lease forms. */
export function LateFeeFields({
  enabled,
  rateText,
  afterDays,
  onChange,
}: {
  enabled: boolean;
  rateText: string;
  afterDays: string;
  onChange: (change: { lateFeeEnabled?: boolean; lateFeeRateText?: string; lateFeeAfterDays?: string }) => void;
}) {
  const { t } = useApp();
  return (
    <>
      <label className="check">
        <input type="checkbox" checked={enabled} onChange={(e) => onChange({ lateFeeEnabled: e.target.checked })} />{' '}
        {t('lease.lateFee')} <span className="muted">{t('lease.lateFeeHint')}</span>
      </label>
      {enabled && (
        <div className="form-grid">
          <FormField label={t('lease.lateFeeRate')} name="lateFeeBasisPoints">
            <input inputMode="decimal" placeholder="5" value={rateText} onChange={(e) => onChange({ lateFeeRateText: e.target.value })} />
          </FormField>
          <FormField label={t('lease.lateFeeAfter')} name="lateFeeAfterDays">
            <input type="number" min={1} max={365} value={afterDays} onChange={(e) => onChange({ lateFeeAfterDays: e.target.value })} />
          </FormField>
        </div>
      )}
    </>
  );
}
