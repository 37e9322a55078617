import {
  Children,
  cloneElement,
  createContext,
  isValidElement,
  useCallback,
  useContext,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
  type ReactElement,
  type ReactNode,
  type RefObject,
} from 'react';
import { errorText } from '../lib/api';
import { translate } from '../lib/i18n';
import { errorMessage, parseFieldError } from '../lib/errors';
import type { Locale } from '../lib/types';
import { useLanguage } from './context';
import { classes } from './display';
import { Icon } from './icons';

/** For each form, the fields that must not be empty; each has the rule text "rule.<form>.<field>". */
export const requiredFieldRules: { readonly [form: string]: readonly string[] } = {
  organization: ['name', 'countryCode', 'reportingCurrency', 'accountingStandard', 'fiscalYearStartMonth', 'locale', 'timeZone', 'paperSize'],
  property: ['name', 'category', 'propertyType', 'countryCode', 'city', 'currency', 'ownerId'],
  unit: ['label', 'unitType'],
  tenant: ['lastName', 'firstName'],
  lease: ['unitId', 'tenantId', 'startsOn', 'monthlyRentMinor', 'dueDay'],
  payment: ['leaseId', 'method', 'amountMinor', 'receivedOn'],
  expense: ['propertyId', 'category', 'description', 'amountMinor', 'incurredOn', 'paidWith'],
  charge: ['unitId', 'category', 'description', 'amountMinor', 'dueDate'],
  fx: ['baseCurrency', 'quoteCurrency', 'rate', 'asOf'],
  deposit: ['settledOn', 'method'],
  reversal: ['reason'],
  cancellation: ['reason'],
  restructure: ['label', 'unitType', 'endOn'],
  owner: ['kind', 'name'],
  mandate: ['startsOn', 'feeBasisPoints', 'feeBase', 'reportingFrequency'],
  reassign: ['ownerId', 'from'],
  movement: ['kind', 'amountMinor', 'on', 'method', 'description'],
  closingCancel: ['reason'],
  patrimony: [],
  profile: [],
  tenantDetails: [],
};

/** The field name without its row suffix: repeated rows are told apart by "@<suffix>". */
export function baseFieldName(field: string): string {
  const at = field.indexOf('@');
  return at < 0 ? field : field.slice(0, at);
}

/** The rule key of a required field, or null when the field is not required in that form. */
export function ruleKeyOf(form: string, field: string): string | null {
  const fields = Object.prototype.hasOwnProperty.call(requiredFieldRules, form) ? requiredFieldRules[form] : undefined;
  const base = baseFieldName(field);
  if (!fields || !fields.includes(base)) return null;
  return `rule.${form}.${base}`;
}

export type FieldErrors = { readonly [field: string]: string };

export interface FormContextValue {
  form: string;
  language: Locale;
  errors: FieldErrors;
  register: (field: string, id: string) => () => void;
  clear: (field: string) => void;
}

export interface FormValidation {
  context: FormContextValue;
  check: () => boolean;
  capture: (error: unknown) => boolean;
  formRef: RefObject<HTMLFormElement | null>;
  reset: () => void;
  hasErrors: boolean;
}

const FormContext = createContext<FormContextValue | null>(null);

export function useFormContext(): FormContextValue | null {
  return useContext(FormContext);
}

function requiredMessage(language: Locale, form: string, field: string): string {
  const base = translate(language, 'form.requiredError');
  const rule = ruleKeyOf(form, field);
  return rule ? `${base} ${translate(language, rule)}` : base;
}

function moveToElement(element: HTMLElement): void {
  if (typeof element.scrollIntoView === 'function') element.scrollIntoView({ block: 'center' });
  element.focus({ preventScroll: true });
}

/** The form hook: required-field check, capture of a field error answered by the core, registry of inputs. */
export function useFormValidation(form: string, options: { locale?: Locale } = {}): FormValidation {
  const language = useLanguage(options.locale);
  const [errors, setErrors] = useState<FieldErrors>({});
  const registry = useRef(new Map<string, string>());
  const formRef = useRef<HTMLFormElement | null>(null);

  const register = useCallback((field: string, id: string) => {
    registry.current.set(field, id);
    return () => {
      if (registry.current.get(field) === id) registry.current.delete(field);
    };
  }, []);

  const clear = useCallback((field: string) => {
    setErrors((current) => {
      if (!Object.prototype.hasOwnProperty.call(current, field)) return current;
      const next = { ...current };
      delete next[field];
      return next;
    });
  }, []);

  const elementOf = useCallback((field: string): HTMLElement | null => {
    const id = registry.current.get(field);
    if (!id) return null;
    const root = formRef.current;
    const doc = root?.ownerDocument ?? (typeof document !== 'undefined' ? document : null);
    return doc ? doc.getElementById(id) : null;
  }, []);

  const check = useCallback((): boolean => {
    const root = formRef.current;
    const found: { [field: string]: string } = {};
    let first: HTMLElement | null = null;
    if (root) {
      for (const block of Array.from(root.querySelectorAll('[data-field]'))) {
        const field = block.getAttribute('data-field') ?? '';
        if (!ruleKeyOf(form, field) || Object.prototype.hasOwnProperty.call(found, field)) continue;
        const element = elementOf(field);
        if (!element || (element as HTMLInputElement).disabled || !('value' in element)) continue;
        const value = (element as HTMLInputElement).value;
        if (String(value ?? '').trim() === '') {
          found[field] = requiredMessage(language, form, field);
          if (!first) first = element;
        }
      }
    }
    setErrors(found);
    if (first) moveToElement(first);
    return first === null;
  }, [form, language, elementOf]);

  const capture = useCallback((error: unknown): boolean => {
    const text = errorText(error);
    const parsed = parseFieldError(text);
    if (!parsed || !registry.current.has(parsed.field)) return false;
    const message = parsed.code === 'REQUIRED'
      ? requiredMessage(language, form, parsed.field)
      : errorMessage(text, language);
    setErrors({ [parsed.field]: message });
    const element = elementOf(parsed.field);
    if (element) moveToElement(element);
    return true;
  }, [form, language, elementOf]);

  const reset = useCallback(() => setErrors({}), []);

  const context = useMemo<FormContextValue>(
    () => ({ form, language, errors, register, clear }),
    [form, language, errors, register, clear],
  );

  return { context, check, capture, formRef, reset, hasErrors: Object.keys(errors).length > 0 };
}

export function RequiredLegend({ language }: { language?: Locale }) {
  const formContext = useFormContext();
  const lang = useLanguage(language ?? formContext?.language);
  return (
    <p className="required-legend">
      <span className="required-mark" aria-hidden="true">*</span> {translate(lang, 'form.requiredLegend')}
    </p>
  );
}

export interface ValidatedFormProps {
  validation: FormValidation;
  onSubmit: (event: FormEvent<HTMLFormElement>) => void;
  className?: string;
  children?: ReactNode;
  legend?: boolean;
}

export function ValidatedForm({ validation, onSubmit, className, children, legend = true }: ValidatedFormProps) {
  const { clear } = validation.context;
  const clearNearest = (event: FormEvent<HTMLFormElement>) => {
    const target = event.target as Element | null;
    const block = target && typeof target.closest === 'function' ? target.closest('[data-field]') : null;
    const field = block?.getAttribute('data-field');
    if (field) clear(field);
  };
  return (
    <FormContext.Provider value={validation.context}>
      <form
        ref={validation.formRef}
        noValidate
        className={className}
        onSubmit={(event) => {
          event.preventDefault();
          if (validation.check()) onSubmit(event);
        }}
        onInput={clearNearest}
        onChange={clearNearest}
      >
        {legend && <RequiredLegend language={validation.context.language} />}
        {children}
      </form>
    </FormContext.Provider>
  );
}

export interface FormFieldProps {
  label: ReactNode;
  children?: ReactNode;
  className?: string;
  name?: string;
  required?: boolean;
  hint?: ReactNode;
  error?: string | null;
}

type InputProps = {
  id?: string;
  'aria-describedby'?: string;
  'aria-required'?: boolean;
  'aria-invalid'?: boolean;
};

/** The labelled wrapper of one input: required mark, why-button, hint and error under it. */
export function FormField({ label, children, className, name, required, hint, error }: FormFieldProps) {
  const formContext = useFormContext();
  const language = useLanguage(formContext?.language);
  const generated = useId();
  const [whyOpen, setWhyOpen] = useState(false);

  const items = Children.toArray(children);
  const inputIndex = items.findIndex((item) => isValidElement(item));
  const input = inputIndex >= 0 ? (items[inputIndex] as ReactElement<InputProps>) : null;
  const id = input?.props.id ?? `field-${generated.replace(/[^A-Za-z0-9_-]/g, '')}`;

  const register = formContext?.register;
  useEffect(() => {
    if (!register || !name || !input) return undefined;
    return register(name, id);
  }, [register, name, id, input !== null]); // eslint-disable-line react-hooks/exhaustive-deps

  const ruleKey = required === undefined && formContext && name ? ruleKeyOf(formContext.form, name) : null;
  const isRequired = required !== undefined ? required : ruleKey !== null;
  const shownError = error ?? (name && formContext ? formContext.errors[name] : undefined) ?? null;

  const hintId = `${id}-hint`;
  const whyId = `${id}-why`;
  const errorId = `${id}-error`;

  const describedBy = [input?.props['aria-describedby'], hint ? hintId : null, ruleKey && whyOpen ? whyId : null, shownError ? errorId : null]
    .filter((part): part is string => Boolean(part))
    .join(' ');

  const renderedChildren = input
    ? items.map((item, index) => {
        if (index !== inputIndex) return item;
        const extra: InputProps = { id };
        if (isRequired) extra['aria-required'] = true;
        if (shownError) extra['aria-invalid'] = true;
        if (describedBy) extra['aria-describedby'] = describedBy;
        return cloneElement(input, extra);
      })
    : items;

  if (!isRequired && !hint && !shownError) {
    return (
      <div className={classes('field', className)} data-field={name}>
        <label htmlFor={input ? id : undefined}>{label}</label>
        {renderedChildren}
      </div>
    );
  }

  const labelText = typeof label === 'string' ? label.trim() : label;
  const whyLabel = ruleKey ? translate(language, 'form.whyButton', { field: typeof labelText === 'string' ? labelText : '' }) : '';

  const onWhyKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === 'Escape' && whyOpen) {
      setWhyOpen(false);
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
    }
  };

  return (
    <div className={classes('field', shownError && 'has-error', className)} data-field={name}>
      <div className="field-label">
        <label htmlFor={input ? id : undefined}>
          {labelText}
          {isRequired && (
            <>
              <span className="required-mark" aria-hidden="true">*</span>
              <span className="sr-only"> ({translate(language, 'form.requiredSr')})</span>
            </>
          )}
        </label>
        {ruleKey && (
          <button
            type="button"
            className="why-button"
            aria-label={whyLabel}
            title={whyLabel}
            aria-expanded={whyOpen}
            aria-controls={whyId}
            onClick={() => setWhyOpen((open) => !open)}
            onKeyDown={onWhyKey}
          >
            ?
          </button>
        )}
      </div>
      {renderedChildren}
      {ruleKey && whyOpen && <p id={whyId} className="field-why">{translate(language, ruleKey)}</p>}
      {hint && <p id={hintId} className="field-hint">{hint}</p>}
      {shownError && (
        <p id={errorId} className="field-error">
          <Icon name="alert" size={13} />
          <span>{shownError}</span>
        </p>
      )}
    </div>
  );
}
