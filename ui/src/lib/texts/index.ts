// The partial text tables, in merge order. A later table's entry replaces an
// earlier one's under the same key (no key is meant to be defined twice).
//  1 base            2 common          3 properties and units
//  4 organization and settings         5 audit log       6 restore
//  7 cash point, periods and lists     8 patrimony       9 forms and fields
// 10 owners and statements             11 tenants and leases      12 import
// Each feature adds its table at its place in this list.

import { baseTexts } from './base';
import { commonTexts } from './common';
import { formTexts } from './forms';
import { statementTexts } from './statements';
import { cashPointTexts } from './cashPoint';
import { patrimonyTexts } from './patrimony';
import { frameTexts } from './frame';
import { settingsTexts } from './settings';
import { auditTexts } from './audit';
import { profileTexts } from './profile';
import { chargeTexts, paymentTexts } from './payments';
import { propertyTexts } from './properties';
import { tenantTexts } from './tenants';
import { chargeViewTexts, documentTexts, tenantDocumentTexts } from './documents';
import { dashboardTexts } from './dashboard';
import { leaseEndTexts } from './leaseEnd';
import { restructureTexts } from './restructure';
import { updateTexts } from './updates';
import { expenseTexts } from './expenses';
import { chargeIssueTexts } from './chargeIssue';
import { importTexts } from './importScreen';
import { importBatchTexts } from './importBatches';
import { ownerTexts } from './owners';
import { protectionTexts, securityScreenTexts } from './protection';
import type { PartialTextTable } from './types';

export type { PartialTextTable } from './types';
export { baseTexts, commonTexts, formTexts };

export const partialTextTables: readonly PartialTextTable[] = [
  baseTexts,
  commonTexts,
  // Frame texts (structure, geo, app, ownerFilter, nav.owners) until the tables 3, 4 and 10 hold them.
  frameTexts,
  statementTexts,
  propertyTexts,
  // 4 to 6
  settingsTexts,
  auditTexts,
  cashPointTexts,
  patrimonyTexts,
  formTexts,
  // 10 to 12
  // Usage-profile rows of the owners table (10) until that table exists.
  profileTexts,
  // Payments screen.
  paymentTexts,
  chargeTexts,
  tenantTexts,
  // Receipts.
  documentTexts,
  chargeViewTexts,
  tenantDocumentTexts,
  // Dashboard, accounting and reports screens, list filters.
  dashboardTexts,
  leaseEndTexts,
  restructureTexts,
  // Updates panel of the settings.
  updateTexts,
  // Expenses screen, manual charge.
  expenseTexts,
  // Rent issuance horizon of the charges screen.
  chargeIssueTexts,
  // Import screen.
  importTexts,
  // Import batches.
  importBatchTexts,
  // Owners screen, mandates, statements and closings, change of owner.
  ownerTexts,
  // Data protection: restore dialog, unlock screen, security panel, backup tab.
  protectionTexts,
  securityScreenTexts,
];
