// @vitest-environment jsdom
// The bad input of the owner forms: each refusal shows under its field and sends nothing.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import { OwnerReassignmentDialog } from '../properties/OwnerReassignmentDialog';
import { appContext, organization, WithApp } from '../settings/testContext';
import { MandateForm } from './MandateForm';
import { OwnerMovementForm } from './OwnerMovementForm';

const owner = { id: 'o1', displayName: 'Awa Koffi', archivedAt: null };
const preview = { currentOwnerId: 'self', sinceOriginAllowed: false, closedUntil: null, blocking: [], depositsHeld: [] };
const forms: { [name: string]: { element: () => ReactElement; open?: string; submit: string; command: string } } = {
  mandate: {
    element: () => <MandateForm ownerId="o1" onSaved={() => undefined} onCancel={() => undefined} />,
    submit: 'Enregistrer le mandat',
    command: 'create_mandate',
  },
  movement: {
    element: () => <OwnerMovementForm owner={owner} currency="XOF" suggestedMinor={0} onRecorded={() => undefined} />,
    open: 'Enregistrer un reversement ou un apport',
    submit: 'Enregistrer',
    command: 'record_owner_movement',
  },
  reassign: {
    element: () => (
      <OwnerReassignmentDialog property={{ id: 'p1', name: 'Villa Ade', ownerId: 'self', ownerName: 'Agence Sud' }} owners={[owner]} onClose={() => undefined} onDone={() => undefined} />
    ),
    submit: 'Changer de propriétaire',
    command: 'assign_property_owner',
  },
};

afterEach(() => {
  cleanup();
  resetCore();
});

describe('bad input of the owner forms', () => {
  it.each([
    ['mandate', 'Taux d’honoraires (%)', '', 'Champ obligatoire. Il sert à calculer les honoraires retenus sur chaque période.'],
    ['mandate', 'En vigueur à partir du', '', 'Champ obligatoire. Les honoraires s’appliquent aux encaissements à partir de cette date.'],
    ['mandate', 'Taux d’honoraires (%)', 'abc', 'Le taux d’honoraires doit être compris entre 0 et 100 %.'],
    ['mandate', 'Taux d’honoraires (%)', '100,5', 'Le taux d’honoraires doit être compris entre 0 et 100 %.'],
    ['movement', 'Montant (XOF)', '', 'Champ obligatoire. Il est porté en trésorerie du propriétaire et sur son compte rendu.'],
    ['movement', 'Montant (XOF)', '12,5x', 'Montant invalide. Exemple : 150000 ou 1 234,56.'],
    ['movement', 'Libellé', '  ', 'Champ obligatoire. Il permet de retrouver le mouvement dans le journal.'],
    ['movement', 'Date', '', 'Champ obligatoire. Elle range le mouvement dans la bonne période du compte rendu.'],
    ['reassign', 'Nouveau propriétaire', '', 'Champ obligatoire. Le bien passe à ce propriétaire.'],
    ['reassign', 'À partir du', '', 'Champ obligatoire. Les opérations de cette date et après passent au nouveau propriétaire.'],
  ])('%s: %s = %j shows “%s” and sends nothing', async (form, label, value, message) => {
    const subject = forms[form]!;
    const core = fakeCore({
      list_owner_movements: () => [],
      property_ownerships: () => [],
      reassignment_preview: () => preview,
      list_countries: () => [],
    });
    render(<WithApp value={appContext(organization({ usageProfile: 'manager' }))}>{subject.element()}</WithApp>);
    if (subject.open) fireEvent.click(screen.getByRole('button', { name: subject.open }));
    if (form === 'reassign' && label !== 'Nouveau propriétaire') {
      fireEvent.change(screen.getByLabelText(/^Nouveau propriétaire/), { target: { value: 'o1' } });
    }
    if (form === 'movement' && label !== 'Montant (XOF)') fireEvent.change(screen.getByLabelText(/^Montant \(XOF\)/), { target: { value: '1000' } });
    if (form === 'mandate' && label !== 'Taux d’honoraires (%)') fireEvent.change(screen.getByLabelText(/^Taux d’honoraires/), { target: { value: '8' } });
    const input = screen.getByLabelText(new RegExp('^' + label.replace(/[()]/g, '\\$&'))) as HTMLInputElement;
    fireEvent.change(input, { target: { value } });
    fireEvent.click(screen.getAllByRole('button', { name: subject.submit }).at(-1)!);
    await waitFor(() => expect(input.getAttribute('aria-invalid')).toBe('true'));
    const describedBy = (input.getAttribute('aria-describedby') ?? '').split(' ');
    const shown = describedBy.map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
    expect(shown).toContain(message);
    expect(core.callsOf(subject.command)).toEqual([]);
  });
});

describe('refusals of the core in the owner forms', () => {
  it.each([
    ['mandate', 'create_mandate', 'INVARIANT:MANDATE_OVERLAP:startsOn|2026-11-15', 'En vigueur à partir du',
      'Un mandat commence déjà le 15/11/2026 ou après : un avenant doit commencer après le dernier mandat.'],
    ['mandate', 'create_mandate', 'INVARIANT:MANDATE_IN_CLOSED_PERIOD:startsOn|2026-03-31', 'En vigueur à partir du',
      'Les périodes sont arrêtées jusqu’au 31/03/2026 : les honoraires déjà passés changeraient. Choisissez une date postérieure.'],
    ['mandate', 'create_mandate', 'INVARIANT:OWNER_ARCHIVED', null,
      'Ce propriétaire est archivé : restaurez-le avant de lui affecter un bien.'],
    ['movement', 'record_owner_movement', 'INVARIANT:OWNER_MOVEMENT_ENTRY_MISMATCH', null,
      'L’écriture du mouvement ne correspond pas au montant saisi : rouvrez le formulaire et réessayez.'],
    ['reassign', 'assign_property_owner', 'INVARIANT:OWNER_UNCHANGED:ownerId', 'Nouveau propriétaire',
      'Ce bien appartient déjà à ce propriétaire.'],
    ['reassign', 'assign_property_owner', 'INVARIANT:REASSIGN_TRANSFERS_MISMATCH', null,
      'Les dépôts détenus ont changé pendant la saisie : rouvrez la fenêtre et réessayez.'],
  ])('%s: %s refused with %s', async (form, command, refusal, label, message) => {
    const subject = forms[form]!;
    const core = fakeCore({
      list_owner_movements: () => [],
      property_ownerships: () => [],
      reassignment_preview: () => preview,
      [command]: () => { throw new Refusal(refusal); },
    });
    render(<WithApp value={appContext(organization({ usageProfile: 'manager' }))}>{subject.element()}</WithApp>);
    if (subject.open) fireEvent.click(screen.getByRole('button', { name: subject.open }));
    if (form === 'reassign') fireEvent.change(screen.getByLabelText(/^Nouveau propriétaire/), { target: { value: 'o1' } });
    if (form === 'movement') fireEvent.change(screen.getByLabelText(/^Montant \(XOF\)/), { target: { value: '1000' } });
    if (form === 'mandate') fireEvent.change(screen.getByLabelText(/^Taux d’honoraires/), { target: { value: '8' } });
    fireEvent.click(screen.getAllByRole('button', { name: subject.submit }).at(-1)!);
    await waitFor(() => expect(core.callsOf(command)).toHaveLength(1));
    if (label) {
      const input = screen.getByLabelText(new RegExp('^' + label)) as HTMLInputElement;
      await waitFor(() => expect(input.getAttribute('aria-invalid')).toBe('true'));
      const ids = (input.getAttribute('aria-describedby') ?? '').split(' ');
      expect(ids.map((id) => document.getElementById(id)?.textContent ?? '').join(' ')).toContain(message);
    } else {
      expect((await screen.findByRole('alert')).textContent).toContain(message);
    }
  });
});
