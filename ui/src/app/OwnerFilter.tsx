import { api } from '../lib/api';
import type { Translator } from '../controls/context';
import { Icon } from '../controls/icons';
import { useLoader, type Loader } from '../controls/loader';
import type { Owner } from '../lib/wire/owners';

export type OwnerSummary = Owner;

/** The owner's display name, marked when the owner is archived. */
export function ownerOptionLabel(owner: OwnerSummary, t: Translator): string {
  return owner.archivedAt ? t('ownerFilter.archived', { name: owner.displayName }) : owner.displayName;
}

/** The owners for the filter, archived ones included; loaded again when the screen changes. */
export function useOwnerList(enabled: boolean, screen: string): Loader<OwnerSummary[]> {
  return useLoader<OwnerSummary[]>(
    async () => (enabled ? await api.listOwners(true) : []),
    [enabled, screen],
  );
}

export interface OwnerFilterProps {
  owners: readonly OwnerSummary[];
  value: string;
  onChange: (ownerId: string) => void;
  t: Translator;
}

export function OwnerFilter({ owners, value, onChange, t }: OwnerFilterProps) {
  return (
    <label className={value ? 'owner-filter active' : 'owner-filter'}>
      <Icon name="users" size={15} />
      <select aria-label={t('ownerFilter.label')} value={value} onChange={(event) => onChange(event.target.value)}>
        <option value="">{t('ownerFilter.all')}</option>
        {owners.map((owner) => (
          <option key={owner.id} value={owner.id}>
            {ownerOptionLabel(owner, t)}
          </option>
        ))}
      </select>
    </label>
  );
}
