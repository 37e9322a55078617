// Checking the rows of an import table: every row ends "create", "duplicate", "ignored" or
// "error", and the rows to create become the batch that the core applies. Owners, properties
// (with their units) and tenants are checked here; leases, history and expenses in financialRows.

import { categoryOfPropertyType } from '../propertyKinds';
import { CheckContext, onlyIssue, orNull } from './checkContext';
import {
  allowedUnitTypes,
  exampleEmailDomains,
  idDocumentTypeOptions,
  ownerKindOptions,
  propertyTypeOptions,
  unitTypeOptions,
  type ImportEntity,
} from './columns';
import { checkExpenses, checkHistory, checkLeases } from './financialRows';
import {
  findOwner,
  findProperty,
  findUnit,
  matchKey,
  type BatchPropertyInput,
  type BatchUnitInput,
  type CheckOptions,
  type CheckResult,
  type ImportSnapshot,
  type ImportTable,
  type ReviewStatus,
} from './matching';
import type { ImportIssue } from './issues';
import type { RowReader } from './rowReader';
import { matchOption } from './values';

const DASH = '\u2014';

/** The column whose text names a row's item, and whose "Exemple…" marks an example row. */
const summaryColumn: Readonly<Record<ImportEntity, string>> = {
  owners: 'name',
  properties: 'property_name',
  tenants: 'last_name',
  leases: 'property_name',
  history: 'property_name',
  expenses: 'property_name',
};

const EXAMPLE_WORD = /^(?:exemple|example)(?![\p{L}\p{N}])/u;

function isExampleRow(ctx: CheckContext, reader: RowReader): boolean {
  if (EXAMPLE_WORD.test(matchKey(reader.raw(summaryColumn[ctx.options.entity])))) return true;
  const domains = [exampleEmailDomains.fr, exampleEmailDomains.en].map((domain) => `@${domain}`);
  return ctx.columns
    .filter((column) => column.kind === 'email')
    .some((column) => {
      const email = reader.raw(column.key).toLowerCase();
      return domains.some((domain) => email.endsWith(domain));
    });
}

/**
 * The check as steps: it yields once per row it has checked (after the example rows, which are
 * counted at once) and returns the result. `buildImportBatch` runs it in one go,
 * `buildImportBatchInChunks` a slice at a time so that the window stays responsive.
 */
export type CheckSteps = Generator<number, CheckResult, unknown>;

/** The review of every row of the table and the batch of the rows to create. */
export function buildImportBatch(table: ImportTable, options: CheckOptions, snapshot: ImportSnapshot): CheckResult {
  const steps = checkSteps(table, options, snapshot);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** How long one slice of a chunked check runs before it lets the window breathe, in milliseconds. */
export const CHECK_SLICE_MS = 40;

/**
 * The same check as `buildImportBatch`, run in slices: after each slice `onProgress` gets the
 * number of rows checked so far and the number of rows of the table, then `pause` lets the
 * window paint and answer before the next slice.
 */
export async function buildImportBatchInChunks(
  table: ImportTable,
  options: CheckOptions,
  snapshot: ImportSnapshot,
  {
    onProgress = () => undefined,
    pause = () => new Promise((resolve) => setTimeout(resolve, 0)),
    sliceMs = CHECK_SLICE_MS,
  }: { onProgress?: (checked: number, total: number) => void; pause?: () => Promise<void>; sliceMs?: number } = {},
): Promise<CheckResult> {
  const steps = checkSteps(table, options, snapshot);
  const total = table.rows.length;
  onProgress(0, total);
  for (;;) {
    const started = Date.now();
    let step = steps.next();
    while (!step.done && Date.now() - started < sliceMs) step = steps.next();
    if (step.done) {
      onProgress(total, total);
      return step.value;
    }
    onProgress(step.value, total);
    await pause();
  }
}

function* checkSteps(table: ImportTable, options: CheckOptions, snapshot: ImportSnapshot): CheckSteps {
  const ctx = new CheckContext(table, options, snapshot);
  const rest: number[] = [];
  for (let index = 0; index < table.rows.length; index++) {
    const reader = ctx.reader(index);
    if (isExampleRow(ctx, reader)) {
      const summary = reader.raw(summaryColumn[options.entity]) || DASH;
      ctx.push(ctx.line(index), 'ignored', summary, onlyIssue(null, 'EXAMPLE_ROW', ctx.locale, null, 'notice'));
    } else {
      rest.push(index);
    }
  }
  // Rows checked so far, counted from the example rows already settled.
  let checked = table.rows.length - rest.length;
  const counted = function* (rows: Generator<void, void, unknown>): Generator<number, void, unknown> {
    for (let row = rows.next(); !row.done; row = rows.next()) yield ++checked;
  };
  switch (options.entity) {
    case 'owners':
      yield* counted(checkOwners(ctx, rest));
      break;
    case 'properties':
      yield* counted(checkProperties(ctx, rest));
      break;
    case 'tenants':
      yield* counted(checkTenants(ctx, rest));
      break;
    case 'leases':
      yield* counted(checkLeases(ctx, rest));
      break;
    case 'history':
      yield* counted(checkHistory(ctx, rest));
      break;
    case 'expenses':
      yield* counted(checkExpenses(ctx, rest));
      break;
  }
  const rows = [...ctx.rows].sort((a, b) => a.line - b.line);
  const counts = { total: rows.length, create: 0, duplicate: 0, ignored: 0, error: 0 };
  for (const row of rows) counts[row.status]++;
  return { entity: options.entity, rows, batch: ctx.batch, counts };
}

// ---- owners ----

function* checkOwners(ctx: CheckContext, indices: readonly number[]): Generator<void, void, unknown> {
  const { snapshot } = ctx;
  const seen = new Map<string, number>();
  for (const index of indices) {
    yield;
    const line = ctx.line(index);
    const r = ctx.reader(index);
    if (!ctx.manager) {
      r.fail(null, 'OWNER_REQUIRES_MANAGER');
      const summary = [r.raw('first_name'), r.raw('name')].filter(Boolean).join(' ') || DASH;
      ctx.push(line, 'error', summary, r.issues());
      continue;
    }
    const kind = r.raw('kind') === '' ? 'person' : r.option('kind', ownerKindOptions);
    if (kind !== null) ctx.rule(r, 'kind', 'owner.kind', kind);
    const name = r.text('name');
    ctx.rule(r, 'name', 'owner.name', name);
    const firstName = r.text('first_name');
    const countryCode = r.raw('country_code') === '' ? null : r.country('country_code', snapshot.countries);
    const email = r.email('email');
    const phone = r.phone('phone', countryCode ?? ctx.options.defaults.countryCode);
    const summary = [firstName, name].filter(Boolean).join(' ') || DASH;
    const keys: string[] = [];
    if (email) keys.push(`email:${email}`);
    if (name) keys.push(`name:${matchKey(name)}/${matchKey(firstName)}`);
    const earlier = keys.map((key) => seen.get(key)).find((l) => l !== undefined);
    if (earlier !== undefined) r.fail(null, 'DUPLICATE_IN_FILE', String(earlier));
    if (r.errors()) {
      ctx.push(line, 'error', summary, r.issues());
      continue;
    }
    for (const key of keys) seen.set(key, line);
    const existing = snapshot.owners.find((owner) => {
      const ownerEmail = (owner.email ?? '').trim().toLowerCase();
      if (email && ownerEmail === email) return true;
      return (
        (!email || ownerEmail === '') &&
        matchKey(owner.name) === matchKey(name) &&
        matchKey(owner.firstName) === matchKey(firstName)
      );
    });
    if (existing) {
      r.note(null, 'OWNER_EXISTS');
      ctx.push(line, 'duplicate', summary, r.issues());
      continue;
    }
    ctx.batch.owners.push({
      line,
      input: {
        kind: kind ?? 'person',
        name: name ?? '',
        firstName,
        legalForm: orNull(r.raw('legal_form')),
        registrationId: orNull(r.raw('registration_id')),
        email,
        phone,
        addressLine1: orNull(r.raw('address_line_1')),
        addressLine2: orNull(r.raw('address_line_2')),
        city: orNull(r.raw('city')),
        countryCode,
        notes: orNull(r.raw('notes')),
      },
    });
    ctx.push(line, 'create', summary, r.issues());
  }
}

// ---- properties and units ----

interface PropertyRow {
  index: number;
  line: number;
  reader: RowReader;
  name: string;
  label: string | null;
  unit: BatchUnitInput;
  property: Omit<BatchPropertyInput, 'units' | 'category' | 'propertyType'>;
  ownerText: string | null;
  ownerId: string | null;
  summary: string;
}

function* checkProperties(ctx: CheckContext, indices: readonly number[]): Generator<void, void, unknown> {
  const { snapshot } = ctx;
  const groups = new Map<string, { index: number; reader: RowReader; name: string; label: string | null }[]>();
  for (const index of indices) {
    const reader = ctx.reader(index);
    const name = reader.text('property_name');
    const label = orNull(reader.raw('unit_label'));
    if (name === null) {
      ctx.push(ctx.line(index), 'error', DASH, reader.issues());
      continue;
    }
    const key = matchKey(name);
    const group = groups.get(key) ?? [];
    group.push({ index, reader, name, label });
    groups.set(key, group);
  }
  const seenUnits = new Map<string, number>();
  for (const group of groups.values()) {
    const first = group[0];
    const found = findProperty(snapshot, first.name);
    const existing = found && !found.archived ? found : null;
    const typeText = group.map((row) => row.reader.raw('property_type')).find((text) => text !== '') ?? '';
    const matchedType = typeText === '' ? null : matchOption(propertyTypeOptions, typeText);
    const labels = new Set(group.map((row) => matchKey(row.label)));
    const multi = existing
      ? existing.category === 'multi'
      : labels.size > 1 || (matchedType !== null && categoryOfPropertyType(matchedType) === 'multi');
    const propertyType = existing?.propertyType ?? matchedType ?? (multi ? 'apartment_building' : 'apartment');
    const rows: PropertyRow[] = [];
    for (const [position, row] of group.entries()) {
      yield;
      const r = row.reader;
      const line = ctx.line(row.index);
      if (typeText !== '' && matchedType === null) r.fail('property_type', 'UNKNOWN_OPTION', typeText);
      if (!existing) {
        if (multi && categoryOfPropertyType(propertyType) === 'single') r.fail('property_type', 'MULTI_TYPE_MISMATCH', typeText || null);
        if (multi && row.label === null) r.fail('unit_label', 'MULTI_UNIT_LABEL_REQUIRED');
      }
      ctx.rule(r, 'property_name', 'property.name', row.name);
      const label = row.label ?? row.name;
      const unitTypeText = r.raw('unit_type');
      const unitType = unitTypeText === '' ? null : r.option('unit_type', unitTypeOptions);
      if (unitType !== null && !allowedUnitTypes(propertyType).includes(unitType)) {
        r.fail('unit_type', 'UNIT_TYPE_NOT_ALLOWED', unitTypeText);
      }
      const countryCode = r.country('country_code', snapshot.countries);
      // Amounts of a unit added to an existing property are in that property's currency.
      const currency = existing && r.raw('currency') === '' ? existing.currency : r.currency('currency', countryCode);
      if (position > 0) {
        const firstRow = rows[0];
        if (firstRow && r.raw('country_code') !== '' && countryCode !== firstRow.property.countryCode) {
          r.fail('country_code', 'PROPERTY_FIELD_CONFLICT', r.raw('country_code'));
        }
        if (firstRow && r.raw('currency') !== '' && currency !== firstRow.property.currency) {
          r.fail('currency', 'PROPERTY_FIELD_CONFLICT', r.raw('currency'));
        }
      }
      const monthlyRentMinor = r.amount('monthly_rent', currency);
      ctx.rule(r, 'monthly_rent', 'unit.monthlyRent', monthlyRentMinor);
      const securityDepositMinor = r.amount('security_deposit', currency);
      ctx.rule(r, 'security_deposit', 'unit.securityDeposit', securityDepositMinor);
      const surfaceM2 = r.decimal('surface_m2');
      ctx.rule(r, 'surface_m2', 'unit.surface', surfaceM2);
      const city = r.text('city');
      const acquisitionCostMinor = r.amount('acquisition_cost', currency);
      ctx.rule(r, 'acquisition_cost', 'property.acquisitionCost', acquisitionCostMinor);
      const currentValueMinor = r.amount('current_value', currency);
      ctx.rule(r, 'current_value', 'property.currentValue', currentValueMinor);
      const acquisitionDate = r.date('acquisition_date');
      const valuationDate = r.date('valuation_date');
      const unitKey = `${matchKey(row.name)}/${matchKey(label)}`;
      const earlier = seenUnits.get(unitKey);
      if (earlier !== undefined) r.fail('unit_label', 'DUPLICATE_IN_FILE', String(earlier));
      else seenUnits.set(unitKey, line);
      let ownerText: string | null = null;
      let ownerId: string | null = null;
      if (ctx.manager) {
        ownerText = r.text('owner');
        if (ownerText !== null) {
          const owner = findOwner(snapshot, ownerText);
          if (owner.ok) ownerId = owner.value.id;
          else r.fail('owner', owner.code, ownerText);
          if (owner.ok && existing?.ownerId && existing.ownerId !== owner.value.id) r.fail('owner', 'OWNER_MISMATCH', ownerText);
        }
      }
      if (found?.archived) r.fail('property_name', 'PROPERTY_ARCHIVED', row.name);
      rows.push({
        index: row.index,
        line,
        reader: r,
        name: row.name,
        label: row.label,
        unit: { label, unitType, occupancyStatus: null, monthlyRentMinor, securityDepositMinor, surfaceM2 },
        property: {
          name: row.name,
          addressLine1: orNull(r.raw('address_line_1')),
          addressLine2: orNull(r.raw('address_line_2')),
          city: city ?? '',
          cityGeonameid: null,
          admin1Name: null,
          countryCode,
          currency,
          acquisitionDate,
          acquisitionCostMinor,
          currentValueMinor,
          valuationDate,
          notes: orNull(r.raw('notes')),
        },
        ownerText,
        ownerId,
        summary: multi ? `${row.name} \u00b7 ${label}` : row.name,
      });
    }
    if (existing) {
      for (const row of rows) {
        const r = row.reader;
        if (r.errors()) {
          ctx.push(row.line, 'error', row.summary, r.issues());
          continue;
        }
        if (!multi || row.label === null) {
          r.note(null, 'PROPERTY_EXISTS');
          ctx.push(row.line, 'duplicate', row.summary, r.issues());
          continue;
        }
        const unit = findUnit(existing, row.label, true);
        if (unit.ok && !unit.value.archived) {
          r.note('unit_label', 'UNIT_EXISTS');
          ctx.push(row.line, 'duplicate', row.summary, r.issues());
          continue;
        }
        if (unit.ok || unit.code === 'UNIT_ARCHIVED') {
          ctx.push(row.line, 'error', row.summary, onlyIssue('unit_label', 'UNIT_ARCHIVED', ctx.locale, row.label));
          continue;
        }
        r.note(null, 'UNIT_ADDED');
        ctx.batch.units.push({ line: row.line, propertyId: existing.id, input: row.unit });
        ctx.push(row.line, 'create', row.summary, r.issues());
      }
      continue;
    }
    const head = rows[0];
    if (multi && rows.length === 1) head.reader.fail(null, 'MULTI_UNIT_MIN_TWO');
    if (ctx.manager) {
      if (head.ownerText === null && !head.reader.issues().some((issue) => issue.field === 'owner')) {
        head.reader.fail('owner', 'REQUIRED');
      }
      for (const row of rows.slice(1)) {
        if (row.ownerText !== null && head.ownerText !== null && matchKey(row.ownerText) !== matchKey(head.ownerText)) {
          row.reader.fail('owner', 'PROPERTY_FIELD_CONFLICT', row.ownerText);
        }
      }
    }
    const failing = rows.filter((row) => row.reader.errors());
    if (failing.length > 0) {
      const lines = failing.map((row) => row.line).join(', ');
      for (const row of rows) {
        if (!row.reader.errors()) row.reader.fail(null, 'GROUP_HAS_ERRORS', lines);
        ctx.push(row.line, 'error', row.summary, row.reader.issues());
      }
      continue;
    }
    ctx.batch.properties.push({
      line: head.line,
      ownerId: ctx.manager ? head.ownerId : null,
      input: {
        ...head.property,
        category: categoryOfPropertyType(propertyType),
        propertyType,
        units: rows.map((row) => row.unit),
      },
    });
    for (const row of rows) ctx.push(row.line, 'create', row.summary, row.reader.issues());
  }
}

// ---- tenants ----

function* checkTenants(ctx: CheckContext, indices: readonly number[]): Generator<void, void, unknown> {
  const { snapshot } = ctx;
  const country = ctx.options.defaults.countryCode;
  // Indexes by key, so that each row is compared in constant time: the first accepted line of
  // each e-mail, each phone and each name key of rows without contact details; and the keys of
  // the tenants not archived.
  const acceptedByEmail = new Map<string, number>();
  const acceptedByPhone = new Map<string, number>();
  const acceptedByName = new Map<string, number>();
  const existingEmails = new Set<string>();
  const existingPhones = new Set<string>();
  const existingNames = new Set<string>();
  for (const tenant of snapshot.tenants) {
    if (tenant.archived) continue;
    const tenantEmail = (tenant.email ?? '').trim().toLowerCase();
    if (tenantEmail !== '') existingEmails.add(tenantEmail);
    if (tenant.phoneE164) existingPhones.add(tenant.phoneE164);
    existingNames.add(`${matchKey(tenant.lastName)}/${matchKey(tenant.firstName)}`);
  }
  for (const index of indices) {
    yield;
    const line = ctx.line(index);
    const r = ctx.reader(index);
    const lastName = r.text('last_name');
    ctx.rule(r, 'last_name', 'tenant.lastName', lastName);
    const firstName = r.text('first_name');
    ctx.rule(r, 'first_name', 'tenant.firstName', firstName);
    const email = r.email('email');
    const phone = r.phone('phone', country);
    const text = (key: string, rule: Parameters<typeof ctx.rule>[2]) => {
      const value = r.text(key);
      ctx.rule(r, key, rule, value);
      return value;
    };
    const details = {
      profession: text('profession', 'tenant.profession'),
      employer: text('employer', 'tenant.employer'),
      emergencyContactName: text('emergency_contact_name', 'tenant.emergencyContactName'),
      emergencyContactPhone: r.phone('emergency_contact_phone', country),
      emergencyContactRelation: text('emergency_contact_relation', 'tenant.emergencyContactRelation'),
      guarantorName: text('guarantor_name', 'tenant.guarantorName'),
      guarantorPhone: r.phone('guarantor_phone', country),
      guarantorAddress: text('guarantor_address', 'tenant.guarantorAddress'),
      idDocumentType: r.option('id_document_type', idDocumentTypeOptions),
      idDocumentNumber: text('id_document_number', 'tenant.idDocumentNumber'),
    };
    if (details.idDocumentNumber !== null && r.raw('id_document_type') === '') r.fail('id_document_type', 'ID_TYPE_REQUIRED');
    const summary = [firstName, lastName].filter(Boolean).join(' ').trim() || DASH;
    const nameKey = `${matchKey(lastName)}/${matchKey(firstName)}`;
    const contact = email !== null || phone !== null;
    // The earliest accepted row sharing the e-mail, the phone or (both without contact) the name.
    const earlier = Math.min(
      (email !== null ? acceptedByEmail.get(email) : undefined) ?? Infinity,
      (phone !== null ? acceptedByPhone.get(phone) : undefined) ?? Infinity,
      (!contact ? acceptedByName.get(nameKey) : undefined) ?? Infinity,
    );
    if (earlier !== Infinity) r.fail(null, 'DUPLICATE_IN_FILE', String(earlier));
    if (r.errors()) {
      ctx.push(line, 'error', summary, r.issues());
      continue;
    }
    if (email !== null && !acceptedByEmail.has(email)) acceptedByEmail.set(email, line);
    if (phone !== null && !acceptedByPhone.has(phone)) acceptedByPhone.set(phone, line);
    if (!contact && !acceptedByName.has(nameKey)) acceptedByName.set(nameKey, line);
    const sameContact = (email !== null && existingEmails.has(email)) || (phone !== null && existingPhones.has(phone));
    let status: ReviewStatus = 'create';
    if (sameContact) {
      r.note(null, 'TENANT_EXISTS');
      status = 'duplicate';
    } else if (existingNames.has(nameKey)) {
      if (contact) r.note(null, 'HOMONYM_CREATED');
      else {
        r.note(null, 'TENANT_EXISTS_NAME');
        status = 'duplicate';
      }
    }
    if (status === 'create') {
      ctx.batch.tenants.push({
        line,
        input: { lastName: lastName ?? '', firstName: firstName ?? '', email, phoneE164: phone, notes: orNull(r.raw('notes')) },
        details,
      });
    }
    ctx.push(line, status, summary, r.issues());
  }
}

export type { ImportIssue };
