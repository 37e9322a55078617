// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { parseOptionalAmount, withFieldCode } from '../../vodedud-core/formValues';
import { FormField, ruleKeyOf, useFormValidation, ValidatedForm, type FormValidation } from './forms';

afterEach(cleanup);

describe('ruleKeyOf', () => {
  test.each([
    ['lease', 'dueDay', 'rule.lease.dueDay'],
    ['organization', 'name', 'rule.organization.name'],
    ['restructure', 'label@2', 'rule.restructure.label'],
    ['restructure', 'label@2@x', 'rule.restructure.label'],
    ['tenant', 'email', null],
    ['patrimony', 'acquisitionDate', null],
    ['noSuchForm', 'name', null],
    ['lease', 'toString', null],
  ])('%s.%s', (form, field, expected) => {
    expect(ruleKeyOf(form, field)).toBe(expected);
  });
});

let captured: FormValidation | null = null;

function LeaseForm({ onSubmit, form = 'lease', disabledRent = false }: { onSubmit: () => void; form?: string; disabledRent?: boolean }) {
  const validation = useFormValidation(form);
  captured = validation;
  const [dueDay, setDueDay] = useState('');
  const [startsOn, setStartsOn] = useState('');
  return (
    <ValidatedForm validation={validation} onSubmit={onSubmit}>
      <FormField label="Début" name="startsOn">
        <input value={startsOn} onChange={(e) => setStartsOn(e.target.value)} />
      </FormField>
      <FormField label="Jour d’échéance" name="dueDay">
        <input value={dueDay} onChange={(e) => setDueDay(e.target.value)} />
      </FormField>
      <FormField label="Loyer" name="monthlyRentMinor">
        <input defaultValue="" disabled={disabledRent} />
      </FormField>
      <FormField label="Locataire" name="tenantId">
        <div>no input element here</div>
      </FormField>
      <button type="submit">Enregistrer</button>
    </ValidatedForm>
  );
}

describe('required-field check', () => {
  test('an empty due day is reported on its field with the rule text, focused, and nothing is sent', () => {
    const onSubmit = vi.fn();
    render(<LeaseForm onSubmit={onSubmit} disabledRent />);
    fireEvent.change(screen.getByLabelText(/Début/, { selector: 'input' }), { target: { value: '2026-01-01' } });
    fireEvent.click(screen.getByText('Enregistrer'));
    expect(onSubmit).not.toHaveBeenCalled();
    const dueDay = screen.getByLabelText(/Jour d’échéance/, { selector: 'input' });
    expect(document.activeElement).toBe(dueDay);
    const error = document.getElementById(`${dueDay.id}-error`);
    expect(error?.textContent).toBe('Champ obligatoire. Il fixe la date d’échéance de chaque loyer, et donc les retards.');
    expect(dueDay.getAttribute('aria-invalid')).toBe('true');
    expect(dueDay.getAttribute('aria-describedby')).toContain(`${dueDay.id}-error`);
    // The disabled rent input and the tenant block without an input are not reported.
    expect(Object.keys(captured!.context.errors)).toEqual(['dueDay']);
  });

  test('the form submits once every required field is filled; typing clears only that field', () => {
    const onSubmit = vi.fn();
    render(<LeaseForm onSubmit={onSubmit} disabledRent />);
    fireEvent.click(screen.getByText('Enregistrer'));
    expect(Object.keys(captured!.context.errors).sort()).toEqual(['dueDay', 'startsOn']);
    fireEvent.change(screen.getByLabelText(/Jour d’échéance/, { selector: 'input' }), { target: { value: '5' } });
    expect(Object.keys(captured!.context.errors)).toEqual(['startsOn']);
    fireEvent.change(screen.getByLabelText(/Début/, { selector: 'input' }), { target: { value: '2026-01-01' } });
    fireEvent.click(screen.getByText('Enregistrer'));
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(captured!.hasErrors).toBe(false);
  });

  test('repeated rows with suffixed names are validated separately against the same rule', () => {
    function Restructure() {
      const validation = useFormValidation('restructure');
      captured = validation;
      return (
        <ValidatedForm validation={validation} onSubmit={() => undefined}>
          <FormField label="Libellé 1" name="label@1"><input defaultValue="A" /></FormField>
          <FormField label="Libellé 2" name="label@2"><input defaultValue="" /></FormField>
          <button type="submit">OK</button>
        </ValidatedForm>
      );
    }
    render(<Restructure />);
    fireEvent.click(screen.getByText('OK'));
    expect(Object.keys(captured!.context.errors)).toEqual(['label@2']);
    expect(captured!.context.errors['label@2']).toMatch(/^Champ obligatoire\. /);
  });
});

describe('capture', () => {
  test('an OUT_OF_RANGE error on dueDay lands on the lease form field', () => {
    render(<LeaseForm onSubmit={() => undefined} />);
    let taken = false;
    act(() => { taken = captured!.capture('INVARIANT:OUT_OF_RANGE:dueDay|31'); });
    expect(taken).toBe(true);
    expect(captured!.context.errors).toEqual({ dueDay: 'Le jour d’échéance doit être compris entre 1 et 31.' });
    expect(document.activeElement).toBe(screen.getByLabelText(/Jour d’échéance/, { selector: 'input' }));
  });

  test('an ambiguous rent typed in the rent field is shown under that field', () => {
    render(<LeaseForm onSubmit={() => undefined} />);
    let thrown: unknown = null;
    try {
      withFieldCode('monthlyRentMinor', () => parseOptionalAmount('150,000', 'XOF'));
    } catch (error) {
      thrown = error;
    }
    let taken = false;
    act(() => { taken = captured!.capture(thrown); });
    expect(taken).toBe(true);
    expect(captured!.context.errors.monthlyRentMinor).toMatch(/^Montant ambigu : .*avec des espaces \(150 000\)\.$/);
    expect(screen.getByText(/^Montant ambigu/).textContent).toBe(captured!.context.errors.monthlyRentMinor);
  });

  test('the same error on a form without that field is not taken', () => {
    function TenantForm() {
      const validation = useFormValidation('tenant');
      captured = validation;
      return (
        <ValidatedForm validation={validation} onSubmit={() => undefined}>
          <FormField label="Nom" name="lastName"><input defaultValue="" /></FormField>
        </ValidatedForm>
      );
    }
    render(<TenantForm />);
    let taken = true;
    act(() => { taken = captured!.capture('INVARIANT:OUT_OF_RANGE:dueDay|31'); });
    expect(taken).toBe(false);
    expect(captured!.context.errors).toEqual({});
    act(() => { taken = captured!.capture(new Error('INVARIANT:REQUIRED:lastName')); });
    expect(taken).toBe(true);
    expect(captured!.context.errors.lastName).toBe(
      'Champ obligatoire. Il figure sur le bail, les reçus et les quittances.');
  });

  test('text that names no field is not taken', () => {
    render(<LeaseForm onSubmit={() => undefined} />);
    for (const text of ['LOCKED', 'SQLITE|disk I/O error', '']) {
      let taken = true;
      act(() => { taken = captured!.capture(text); });
      expect(taken).toBe(false);
    }
  });
});

describe('FormField', () => {
  test('a plain field has no marks; a field with a rule shows the why-button that Escape closes without leaving', () => {
    const outer = vi.fn();
    function Form() {
      const validation = useFormValidation('lease', { locale: 'en' });
      return (
        <div onKeyDown={outer}>
          <ValidatedForm validation={validation} onSubmit={() => undefined} legend={false}>
            <FormField label="Notes" name="notes"><input /></FormField>
            <FormField label=" Due day " name="dueDay"><input /></FormField>
          </ValidatedForm>
        </div>
      );
    }
    const { container } = render(<Form />);
    const blocks = container.querySelectorAll('.field');
    expect(blocks[0].querySelector('.required-mark')).toBeNull();
    expect(blocks[0].getAttribute('data-field')).toBe('notes');
    const why = screen.getByRole('button', { name: 'Why is “Due day” required?' });
    expect(why.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(why);
    expect(why.getAttribute('aria-expanded')).toBe('true');
    expect(container.querySelector('.field-why')?.textContent).toBe('It sets the due date of each rent, and therefore when it is late.');
    const input = screen.getByLabelText(/Due day/, { selector: 'input' });
    expect(input.getAttribute('aria-describedby')).toBe(`${input.id}-why`);
    expect(input.getAttribute('aria-required')).toBe('true');
    fireEvent.keyDown(why, { key: 'Escape' });
    expect(container.querySelector('.field-why')).toBeNull();
    expect(outer).not.toHaveBeenCalled();
  });

  test('required given explicitly wins, shows no why-button, and keeps the input id and its own describedby', () => {
    render(
      <FormField label="Code" required hint="Deux lettres">
        <input id="country" aria-describedby="extra" />
      </FormField>,
    );
    const input = screen.getByLabelText(/Code/, { selector: 'input' });
    expect(input.id).toBe('country');
    expect(input.getAttribute('aria-describedby')).toBe('extra country-hint');
    expect(screen.queryByRole('button')).toBeNull();
    expect(document.querySelector('.sr-only')?.textContent).toBe(' (obligatoire)');
  });

  test('a replacement field keeps its registration when the old one goes away', () => {
    function Swap() {
      const validation = useFormValidation('tenant');
      captured = validation;
      const [second, setSecond] = useState(false);
      return (
        <ValidatedForm validation={validation} onSubmit={() => undefined}>
          {!second && <FormField label="Nom" name="lastName" key="a"><input id="a" defaultValue="" /></FormField>}
          {second && <FormField label="Nom" name="lastName" key="b"><input id="b" defaultValue="" /></FormField>}
          <button type="button" onClick={() => setSecond(true)}>swap</button>
        </ValidatedForm>
      );
    }
    render(<Swap />);
    fireEvent.click(screen.getByText('swap'));
    let taken = false;
    act(() => { taken = captured!.capture('INVARIANT:REQUIRED:lastName'); });
    expect(taken).toBe(true);
    expect(document.activeElement?.id).toBe('b');
  });
});
