// The bar of the period picker: previous and next, the label, the modes, the date inputs of the
// day and custom modes, the way back to today and the screen's own controls.
import type { ReactNode } from 'react';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { classes } from '../controls/display';
import { Icon } from '../controls/icons';
import type { PeriodMode, PeriodPicker } from './periodPicker';

export interface PeriodBarProps {
  picker: PeriodPicker;
  modes: readonly PeriodMode[];
  children?: ReactNode;
}

/** The text key of a mode's button; the year reads "fiscal year" when it does not start in January. */
export function modeTextKey(mode: PeriodMode, fiscalYearStartMonth: number): string {
  if (mode === 'year' && fiscalYearStartMonth !== 1) return 'period.mode.fiscalYear';
  return `period.mode.${mode}`;
}

export function PeriodBar({ picker, modes, children }: PeriodBarProps) {
  const { t } = useApp();
  const previous = t('period.previous');
  const next = t('period.next');
  return (
    <div className="row period-bar">
      <div className="period-picker">
        <button type="button" className="btn small" aria-label={previous} title={previous} onClick={picker.prev}>
          <Icon name="chevron-left" size={16} />
        </button>
        <span className="period-label" aria-live="polite">
          {picker.label}
        </span>
        <button
          type="button"
          className="btn small"
          aria-label={next}
          title={next}
          onClick={picker.next}
          disabled={!picker.hasNext}
        >
          <Icon name="chevron-right" size={16} />
        </button>
      </div>
      <div className="segmented" role="group" aria-label={t('period.granularity')}>
        {modes.map((mode) => (
          <button
            key={mode}
            type="button"
            className={classes(picker.mode === mode && 'active')}
            aria-pressed={picker.mode === mode}
            onClick={() => picker.setMode(mode)}
          >
            {t(modeTextKey(mode, picker.fiscalYearStartMonth))}
          </button>
        ))}
      </div>
      {picker.mode === 'day' && (
        <label className="period-date">
          <span className="sr-only">{t('period.goTo')}</span>
          <DateInput
            max={picker.today}
            value={picker.anchor}
            onValue={(date) => {
              if (date !== '') picker.goTo(date);
            }}
          />
        </label>
      )}
      {picker.mode === 'custom' && (
        <span className="period-range">
          <label className="period-date">
            {t('period.from')}{' '}
            <DateInput
              max={picker.today}
              value={picker.range.start}
              onValue={(date) => {
                if (date !== '') picker.setRange(date, picker.range.end);
              }}
            />
          </label>
          <label className="period-date">
            {t('period.to')}{' '}
            <DateInput
              max={picker.today}
              value={picker.range.end}
              onValue={(date) => {
                if (date !== '') picker.setRange(picker.range.start, date);
              }}
            />
          </label>
        </span>
      )}
      {picker.hasNext && (
        <button type="button" className="btn small" onClick={picker.reset}>
          {t('period.today')}
        </button>
      )}
      {children}
    </div>
  );
}
