// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { fakeCore, flushPromises, Refusal, resetCore, type FakeCore } from '../controls/testing';
import { ProfileCards, ProfilePanel, ProfileQuestion } from './profile';
import { appContext, organization, WithApp } from './testContext';

// Rendering whole forms is slow on a busy machine; the default 5 s is not a measure here.
vi.setConfig({ testTimeout: 30_000 });

let core: FakeCore;

afterEach(() => {
  cleanup();
  resetCore();
});

const settle = () => flushPromises(6);

function Cards({ start }: { start: string }) {
  const [value, setValue] = useState(start);
  return <ProfileCards value={value} onChange={setValue} locale="fr" />;
}

const checked = () => screen.getAllByRole('radio').find((r) => r.getAttribute('aria-checked') === 'true');

describe('ProfileCards', () => {
  test.each([
    ['owner', 'ArrowLeft', 'manager'],
    ['owner', 'ArrowUp', 'manager'],
    ['manager', 'ArrowDown', 'owner'],
    ['manager', 'ArrowRight', 'owner'],
    ['owner', 'ArrowRight', 'owner_company'],
  ])('%s + %s selects %s and moves the focus there', (start, key, expected) => {
    render(<Cards start={start} />);
    const titles = { owner: 'Je loue mes propres biens', owner_company: 'Je gère les biens d’une société', manager: 'Je gère pour le compte de propriétaires' } as const;
    fireEvent.keyDown(checked()!, { key });
    expect(checked()?.textContent).toContain(titles[expected as keyof typeof titles]);
    expect(document.activeElement).toBe(checked());
    expect(screen.getAllByRole('radio').map((r) => r.tabIndex).filter((i) => i === 0)).toHaveLength(1);
  });
});

function panel(stored: { usageProfile: string; managementVatBasisPoints: number }, overrides = {}) {
  const org = organization(stored);
  const reloadOrganization = vi.fn(async () => undefined);
  const onSaved = vi.fn();
  render(
    <WithApp value={appContext(org, { reloadOrganization, ...overrides })}>
      <ProfilePanel onSaved={onSaved} />
    </WithApp>,
  );
  return { reloadOrganization, onSaved };
}

const submitButton = () => screen.getByRole('button', { name: 'Valider ce profil' }) as HTMLButtonElement;
const rateInput = () => screen.getByLabelText(/TVA sur vos honoraires/, { selector: 'input' }) as HTMLInputElement;

describe('ProfilePanel', () => {
  test('the VAT rate round trip: 18 shown for 1800, 18,0 changes nothing, 19,25 sends 1925', async () => {
    core = fakeCore({ set_usage_profile: () => organization({ usageProfile: 'manager', managementVatBasisPoints: 1925 }) });
    const { reloadOrganization, onSaved } = panel({ usageProfile: 'manager', managementVatBasisPoints: 1800 });
    expect(rateInput().value).toBe('18');
    expect(submitButton().disabled).toBe(true);
    fireEvent.change(rateInput(), { target: { value: '18,0' } });
    expect(submitButton().disabled).toBe(true);
    fireEvent.change(rateInput(), { target: { value: '19,25' } });
    expect(submitButton().disabled).toBe(false);
    fireEvent.click(submitButton());
    await settle();
    expect(core.callsOf('set_usage_profile')).toEqual([{ input: { usageProfile: 'manager', managementVatBasisPoints: 1925 } }]);
    expect(reloadOrganization).toHaveBeenCalled();
    expect(onSaved).toHaveBeenCalledWith('Profil d’utilisation enregistré.');
  });

  test.each(['120', 'abc', '-1'])('a rate of %s is refused at the field before any call', async (typed) => {
    core = fakeCore({ set_usage_profile: () => organization() });
    panel({ usageProfile: 'manager', managementVatBasisPoints: 0 });
    fireEvent.change(rateInput(), { target: { value: typed } });
    fireEvent.click(submitButton());
    await settle();
    expect(core.calls).toEqual([]);
    expect(document.getElementById(`${rateInput().id}-error`)?.textContent).toBe('Le taux de TVA doit être compris entre 0 et 100 %.');
  });

  test('leaving the manager profile warns and sends no rate; a refusal shows under the cards', async () => {
    core = fakeCore({ set_usage_profile: () => { throw new Refusal('INVARIANT:PROFILE_SEVERAL_OWNERS:3'); } });
    panel({ usageProfile: 'manager', managementVatBasisPoints: 1800 });
    fireEvent.click(screen.getByRole('radio', { name: /Je loue mes propres biens/ }));
    expect(document.querySelector('.callout.warn')?.textContent).toMatch(/^Pour quitter le profil gestionnaire/);
    expect(screen.queryByLabelText(/TVA sur vos honoraires/)).toBeNull();
    fireEvent.click(submitButton());
    await settle();
    expect(core.callsOf('set_usage_profile')).toEqual([{ input: { usageProfile: 'owner', managementVatBasisPoints: null } }]);
    expect(document.querySelector('.form-error')?.textContent).toBe(
      '3 propriétaires détiennent encore des biens : réaffectez-les à un seul propriétaire avant de quitter le profil gestionnaire.',
    );
  });
});

describe('ProfileQuestion', () => {
  function question(handlers: Parameters<typeof fakeCore>[0]) {
    core = fakeCore(handlers);
    const onLater = vi.fn();
    const onAnswered = vi.fn();
    render(
      <WithApp value={appContext(organization({ usageProfile: 'owner_company', profileConfirmedAt: null }))}>
        <ProfileQuestion onLater={onLater} onAnswered={onAnswered} />
      </WithApp>,
    );
    return { onLater, onAnswered };
  }

  test('starts on the current profile, focused; Escape and "Plus tard" postpone', () => {
    const { onLater } = question({});
    const dialog = screen.getByRole('dialog', { name: 'Comment utiliserez-vous Quillmere ?' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(checked());
    expect(checked()?.textContent).toContain('Je gère les biens d’une société');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Plus tard' }));
    expect(onLater).toHaveBeenCalledTimes(2);
  });

  test('confirming sends the chosen profile; a failure keeps the dialog with the message', async () => {
    let fail = true;
    const { onAnswered } = question({
      set_usage_profile: () => {
        if (fail) throw new Refusal('LOCKED');
        return organization();
      },
    });
    fireEvent.click(screen.getByRole('radio', { name: /Je gère pour le compte de propriétaires/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Valider ce profil' }));
    await settle();
    expect(onAnswered).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('La base est verrouillée : saisissez votre mot de passe.');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Valider ce profil' }));
    await settle();
    expect(core.callsOf('set_usage_profile').at(-1)).toEqual({ input: { usageProfile: 'manager' } });
    expect(onAnswered).toHaveBeenCalledWith('manager');
  });
});
