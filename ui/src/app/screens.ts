import type { ComponentType } from 'react';
import type { ScreenKey } from './navigation';
import { OrganizationSetup } from '../settings/OrganizationSetup';
import { ProfileQuestion } from '../settings/profile';
import { SettingsScreen } from '../settings/SettingsScreen';
import { PaymentsScreen } from '../payments/PaymentsScreen';
import { ChargesScreen } from '../charges/ChargesScreen';
import { PropertiesScreen } from '../properties/PropertiesScreen';
import { TenantsScreen } from '../tenants/TenantsScreen';
import { DashboardScreen } from '../dashboard/DashboardScreen';
import { AccountingScreen } from '../accounting/AccountingScreen';
import { ReportsScreen } from '../reports/ReportsScreen';
import { ExpensesScreen } from '../expenses/ExpensesScreen';
import { ImportScreen } from '../import/ImportScreen';
import { OwnersScreen } from '../owners/OwnersScreen';
import { UnlockScreen } from '../security/UnlockScreen';

/**
 * The screen components the frame can show, by navigation key. A screen is rendered without
 * properties and reads what it needs from AppContext. The navigation lists only the screens
 * present here; each area adds its screen when it exists.
 */
export const screenComponents: Partial<Record<ScreenKey, ComponentType>> = {
  settings: SettingsScreen,
  payments: PaymentsScreen,
  charges: ChargesScreen,
  properties: PropertiesScreen,
  tenants: TenantsScreen,
  dashboard: DashboardScreen,
  accounting: AccountingScreen,
  reports: ReportsScreen,
  expenses: ExpensesScreen,
  import: ImportScreen,
  owners: OwnersScreen,
};

/** The organization set-up shown when no organization exists (props: onSaved). */
export type SetupComponent = ComponentType<{ onSaved: () => void }>;

/** The unlock screen shown while the database is encrypted and locked. */
export type UnlockComponent = ComponentType<{ security: import('../lib/types').SecurityStatus; onUnlocked: () => void }>;

/** The usage-profile question shown over the main frame for a carried-over database. */
export type ProfileQuestionComponent = ComponentType<{ onLater: () => void; onAnswered: (profile: string) => void }>;

export interface StartComponents {
  setup: SetupComponent | null;
  unlock: UnlockComponent | null;
  profileQuestion: ProfileQuestionComponent | null;
}

/** Start components of other areas; the frame draws its own placeholders while they are absent. */
export const startComponents: StartComponents = { setup: OrganizationSetup, unlock: UnlockScreen, profileQuestion: ProfileQuestion };
