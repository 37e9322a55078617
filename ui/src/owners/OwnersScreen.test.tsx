// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import { appContext, organization, WithApp } from '../settings/testContext';
import { OwnersScreen } from './OwnersScreen';

const self = { id: 'self', displayName: 'Résidences Azur', archivedAt: null, isSelf: true, propertyCount: 1, kind: 'company', name: 'Résidences Azur' };

function setup(usageProfile: string, handlers: Parameters<typeof fakeCore>[0] = {}) {
  const core = fakeCore({
    list_owners: () => [self],
    list_mandates: () => [],
    list_properties: () => [],
    list_countries: () => [],
    ...handlers,
  });
  render(<WithApp value={appContext(organization({ usageProfile }))}><OwnersScreen /></WithApp>);
  return core;
}

afterEach(() => {
  cleanup();
  resetCore();
});

describe('OwnersScreen', () => {
  it('shows only the profile message outside the manager profile, after loading the three lists', async () => {
    const core = setup('owner');
    await screen.findByText('Réservé au profil gestionnaire pour compte de tiers (Paramètres › Profil).');
    await waitFor(() => expect(core.callsOf('list_properties')).toHaveLength(1));
    expect(core.callsOf('list_owners')).toEqual([{ includeArchived: false }]);
    expect(core.callsOf('list_mandates')).toEqual([{ ownerId: null }]);
    expect(core.callsOf('list_properties')).toEqual([{ includeArchived: true }]);
    expect(screen.queryByRole('button', { name: 'Nouveau propriétaire' })).toBeNull();
  });

  it('refuses a blank name without a call, and shows the core’s refusal of a long name under the name', async () => {
    const core = setup('manager', { create_owner: () => { throw new Refusal('INVARIANT:OUT_OF_RANGE:name'); } });
    fireEvent.click(await screen.findByRole('button', { name: 'Nouveau propriétaire' }));
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    await screen.findByText(/Champ obligatoire\. Il désigne le propriétaire sur les comptes rendus/);
    expect(core.callsOf('create_owner')).toEqual([]);
    const name = screen.getByLabelText(/^Nom/) as HTMLInputElement;
    fireEvent.change(name, { target: { value: 'K'.repeat(121) } });
    fireEvent.change(screen.getByLabelText(/^E-mail/), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    await waitFor(() => expect(name.getAttribute('aria-invalid')).toBe('true'));
    expect(core.callsOf('create_owner')).toEqual([{ input: { ...emptyInput, name: 'K'.repeat(121) } }]);
  });
});

const emptyInput = {
  kind: 'person', name: '', firstName: null, legalForm: null, registrationId: null, email: null, phone: null,
  addressLine1: null, addressLine2: null, city: null, countryCode: null, notes: null,
};
