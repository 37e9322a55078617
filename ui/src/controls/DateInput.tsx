import type { InputHTMLAttributes } from 'react';

export type DateInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'placeholder'> & {
  value: string;
  onValue: (value: string) => void;
  placeholder?: string;
};

/** A native date field that shows its own placeholder while empty (the style sheet hides the date mask). */
export function DateInput({ value, onValue, placeholder, ...rest }: DateInputProps) {
  const empty = value === '' || value === null || value === undefined;
  return (
    <span className={empty ? 'date-input is-empty' : 'date-input'} data-placeholder={placeholder ?? ''}>
      <input {...rest} type="date" value={value ?? ''} onChange={(event) => onValue(event.target.value)} />
    </span>
  );
}
