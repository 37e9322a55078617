import { useId } from 'react';

/** A labelled password input of the protection screens. */
export function PasswordField({ label, value, onChange, autoFocus, autoComplete }: {
  label: string; value: string; onChange: (value: string) => void; autoFocus?: boolean; autoComplete: string;
}) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input id={id} type="password" autoFocus={autoFocus} autoComplete={autoComplete} value={value} onChange={(event) => onChange(event.target.value)} />
    </div>
  );
}

/** A labelled checkbox of the protection screens (an acknowledgement before a serious step). */
export function CheckBox({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled: boolean; onChange: (checked: boolean) => void }) {
  return (
    <div className="field check protection-check">
      <label>
        <input type="checkbox" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
        <span>{label}</span>
      </label>
    </div>
  );
}
