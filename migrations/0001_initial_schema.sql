-- Initial schema: organization, properties and units, tenants and leases, charges, payments and
-- their allocations and reversals, expenses, the double-entry journal, exchange rates, documents,
-- settings, the audit log and named counters.
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);

CREATE TABLE IF NOT EXISTS organizations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 2 AND 120),
  legal_form TEXT,
  country_code TEXT NOT NULL CHECK (length(country_code) = 2),
  reporting_currency TEXT NOT NULL CHECK (length(reporting_currency) = 3),
  accounting_standard TEXT NOT NULL DEFAULT 'SYSCOHADA' CHECK (accounting_standard IN ('SYSCOHADA', 'IFRS', 'PCG')),
  fiscal_year_start_month INTEGER NOT NULL DEFAULT 1 CHECK (fiscal_year_start_month BETWEEN 1 AND 12),
  locale TEXT NOT NULL DEFAULT 'fr' CHECK (locale IN ('fr', 'en')),
  time_zone TEXT NOT NULL DEFAULT 'Africa/Porto-Novo',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS properties (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 2 AND 120),
  property_type TEXT NOT NULL CHECK (property_type IN ('apartment', 'villa', 'studio', 'duplex', 'commercial_unit', 'land', 'multi_unit', 'house', 'apartment_building', 'other')),
  address_line_1 TEXT,
  address_line_2 TEXT,
  city TEXT NOT NULL,
  country_code TEXT NOT NULL CHECK (length(country_code) = 2),
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  acquisition_date TEXT,
  acquisition_cost_minor INTEGER CHECK (acquisition_cost_minor IS NULL OR acquisition_cost_minor >= 0),
  current_value_minor INTEGER CHECK (current_value_minor IS NULL OR current_value_minor >= 0),
  valuation_date TEXT,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT
);
CREATE INDEX IF NOT EXISTS properties_org_active_idx ON properties (organization_id, created_at DESC) WHERE archived_at IS NULL;

CREATE TABLE IF NOT EXISTS property_units (
  id TEXT PRIMARY KEY,
  property_id TEXT NOT NULL REFERENCES properties(id),
  label TEXT NOT NULL,
  unit_type TEXT NOT NULL DEFAULT 'apartment',
  occupancy_status TEXT NOT NULL DEFAULT 'vacant' CHECK (occupancy_status IN ('vacant', 'occupied', 'unavailable')),
  monthly_rent_minor INTEGER CHECK (monthly_rent_minor IS NULL OR monthly_rent_minor >= 0),
  security_deposit_minor INTEGER NOT NULL DEFAULT 0 CHECK (security_deposit_minor >= 0),
  surface_m2 REAL CHECK (surface_m2 IS NULL OR surface_m2 > 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT,
  UNIQUE (property_id, label)
);

CREATE TABLE IF NOT EXISTS tenants (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  last_name TEXT NOT NULL CHECK (length(trim(last_name)) BETWEEN 1 AND 80),
  first_name TEXT NOT NULL CHECK (length(trim(first_name)) BETWEEN 1 AND 80),
  email TEXT,
  phone_e164 TEXT CHECK (phone_e164 IS NULL OR phone_e164 GLOB '+[1-9]*'),
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT
);

CREATE TABLE IF NOT EXISTS leases (
  id TEXT PRIMARY KEY,
  unit_id TEXT NOT NULL REFERENCES property_units(id),
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'ended', 'cancelled')),
  starts_on TEXT NOT NULL,
  ends_on TEXT,
  ended_at TEXT,
  due_day INTEGER NOT NULL DEFAULT 5 CHECK (due_day BETWEEN 1 AND 31),
  monthly_rent_minor INTEGER NOT NULL CHECK (monthly_rent_minor > 0),
  security_deposit_minor INTEGER NOT NULL DEFAULT 0 CHECK (security_deposit_minor >= 0),
  charge_tracking_starts_on TEXT NOT NULL,
  prorate_first_month INTEGER NOT NULL DEFAULT 0 CHECK (prorate_first_month IN (0, 1)),
  prorate_last_month INTEGER NOT NULL DEFAULT 0 CHECK (prorate_last_month IN (0, 1)),
  late_fee_enabled INTEGER NOT NULL DEFAULT 0 CHECK (late_fee_enabled IN (0, 1)),
  late_fee_basis_points INTEGER NOT NULL DEFAULT 500 CHECK (late_fee_basis_points BETWEEN 0 AND 10000),
  late_fee_after_days INTEGER NOT NULL DEFAULT 30 CHECK (late_fee_after_days BETWEEN 1 AND 365),
  contract_reference TEXT,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (ends_on IS NULL OR ends_on >= starts_on)
);
CREATE UNIQUE INDEX IF NOT EXISTS leases_one_active_per_unit ON leases (unit_id) WHERE status = 'active';
CREATE INDEX IF NOT EXISTS leases_tenant_idx ON leases (tenant_id, starts_on DESC);

CREATE TABLE IF NOT EXISTS charges (
  id TEXT PRIMARY KEY,
  property_id TEXT NOT NULL REFERENCES properties(id),
  unit_id TEXT REFERENCES property_units(id),
  lease_id TEXT REFERENCES leases(id),
  parent_charge_id TEXT REFERENCES charges(id),
  category TEXT NOT NULL CHECK (category IN ('rent', 'deposit', 'fee', 'utilities', 'other')),
  description TEXT NOT NULL,
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  amount_paid_minor INTEGER NOT NULL DEFAULT 0 CHECK (amount_paid_minor >= 0 AND amount_paid_minor <= amount_minor),
  due_date TEXT NOT NULL,
  period_start TEXT,
  period_end TEXT,
  status TEXT NOT NULL DEFAULT 'due' CHECK (status IN ('draft', 'due', 'partially_paid', 'paid', 'overdue', 'cancelled')),
  source TEXT NOT NULL DEFAULT 'manual' CHECK (source IN ('generated', 'manual', 'imported')),
  policy_basis_points INTEGER CHECK (policy_basis_points IS NULL OR policy_basis_points BETWEEN 0 AND 10000),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  cancelled_at TEXT,
  cancellation_reason TEXT,
  CHECK ((period_start IS NULL AND period_end IS NULL) OR (period_start IS NOT NULL AND period_end IS NOT NULL AND period_end >= period_start)),
  CHECK (parent_charge_id IS NULL OR parent_charge_id <> id)
);
CREATE UNIQUE INDEX IF NOT EXISTS charges_one_rent_per_lease_period ON charges (lease_id, category, period_start) WHERE lease_id IS NOT NULL AND period_start IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS charges_one_late_fee_per_rent ON charges (parent_charge_id, category) WHERE parent_charge_id IS NOT NULL AND category = 'fee';
CREATE INDEX IF NOT EXISTS charges_property_payable_idx ON charges (property_id, due_date) WHERE status IN ('due', 'partially_paid', 'overdue');
CREATE INDEX IF NOT EXISTS charges_lease_period_idx ON charges (lease_id, period_start DESC);

CREATE TABLE IF NOT EXISTS payments (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  property_id TEXT NOT NULL REFERENCES properties(id),
  unit_id TEXT REFERENCES property_units(id),
  lease_id TEXT REFERENCES leases(id),
  tenant_id TEXT REFERENCES tenants(id),
  method TEXT NOT NULL CHECK (method IN ('cash', 'bank_transfer', 'mobile_money', 'card', 'cheque', 'other')),
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  prepayment_minor INTEGER NOT NULL DEFAULT 0 CHECK (prepayment_minor >= 0 AND prepayment_minor <= amount_minor),
  received_on TEXT NOT NULL,
  reference TEXT,
  notes TEXT,
  receipt_number TEXT UNIQUE,
  idempotency_key TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL DEFAULT 'confirmed' CHECK (status IN ('confirmed', 'reversed')),
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS payments_property_received_idx ON payments (property_id, received_on DESC);

CREATE TABLE IF NOT EXISTS payment_allocations (
  payment_id TEXT NOT NULL REFERENCES payments(id),
  charge_id TEXT NOT NULL REFERENCES charges(id),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  created_at TEXT NOT NULL,
  PRIMARY KEY (payment_id, charge_id)
);
CREATE INDEX IF NOT EXISTS payment_allocations_charge_idx ON payment_allocations (charge_id, payment_id);

CREATE TABLE IF NOT EXISTS payment_reversals (
  id TEXT PRIMARY KEY,
  payment_id TEXT NOT NULL UNIQUE REFERENCES payments(id),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  reason TEXT NOT NULL CHECK (length(trim(reason)) BETWEEN 10 AND 500),
  occurred_on TEXT NOT NULL,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS expenses (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  property_id TEXT NOT NULL REFERENCES properties(id),
  unit_id TEXT REFERENCES property_units(id),
  category TEXT NOT NULL CHECK (category IN ('maintenance', 'utilities', 'insurance', 'property_tax', 'management_fees', 'bank_fees', 'interest', 'other')),
  vendor TEXT,
  description TEXT NOT NULL,
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  incurred_on TEXT NOT NULL,
  paid_on TEXT,
  paid_with TEXT CHECK (paid_with IS NULL OR paid_with IN ('cash', 'bank_transfer', 'mobile_money', 'card', 'cheque', 'other')),
  reference TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  voided_at TEXT,
  CHECK ((paid_on IS NULL AND paid_with IS NULL) OR (paid_on IS NOT NULL AND paid_with IS NOT NULL))
);
CREATE INDEX IF NOT EXISTS expenses_property_date_idx ON expenses (property_id, incurred_on DESC);

CREATE TABLE IF NOT EXISTS journal_entries (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  property_id TEXT REFERENCES properties(id),
  entry_date TEXT NOT NULL,
  description TEXT NOT NULL,
  source_type TEXT NOT NULL,
  source_id TEXT NOT NULL,
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS journal_entries_date_idx ON journal_entries (organization_id, entry_date DESC);
CREATE INDEX IF NOT EXISTS journal_entries_source_idx ON journal_entries (source_type, source_id);

CREATE TABLE IF NOT EXISTS journal_lines (
  id TEXT PRIMARY KEY,
  entry_id TEXT NOT NULL REFERENCES journal_entries(id),
  role TEXT NOT NULL,
  account_code TEXT NOT NULL,
  debit_minor INTEGER NOT NULL DEFAULT 0 CHECK (debit_minor >= 0),
  credit_minor INTEGER NOT NULL DEFAULT 0 CHECK (credit_minor >= 0),
  unit_id TEXT REFERENCES property_units(id),
  lease_id TEXT REFERENCES leases(id),
  memo TEXT,
  CHECK ((debit_minor > 0 AND credit_minor = 0) OR (credit_minor > 0 AND debit_minor = 0))
);
CREATE INDEX IF NOT EXISTS journal_lines_entry_idx ON journal_lines (entry_id);
CREATE INDEX IF NOT EXISTS journal_lines_role_idx ON journal_lines (role);

CREATE TABLE IF NOT EXISTS fx_rates (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  base_currency TEXT NOT NULL CHECK (length(base_currency) = 3),
  quote_currency TEXT NOT NULL CHECK (length(quote_currency) = 3),
  rate REAL NOT NULL CHECK (rate > 0),
  as_of TEXT NOT NULL,
  source TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (organization_id, base_currency, quote_currency, as_of)
);

CREATE TABLE IF NOT EXISTS documents (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  property_id TEXT REFERENCES properties(id),
  unit_id TEXT REFERENCES property_units(id),
  lease_id TEXT REFERENCES leases(id),
  doc_type TEXT NOT NULL CHECK (doc_type IN ('title', 'insurance', 'tax', 'inspection', 'contract', 'receipt', 'invoice', 'other')),
  label TEXT NOT NULL,
  file_path TEXT NOT NULL,
  sha256 TEXT,
  issued_on TEXT,
  expires_on TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS audit_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  action TEXT NOT NULL,
  actor TEXT NOT NULL DEFAULT 'local_user',
  occurred_at TEXT NOT NULL,
  details_json TEXT NOT NULL DEFAULT '{}'
);

CREATE TABLE IF NOT EXISTS counters (
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL DEFAULT 0
);

INSERT OR IGNORE INTO counters (name, value) VALUES ('receipt_number', 0);

-- The accounting history is append-only: entries, lines, allocations and reversals are never
-- changed or removed, and a payment's facts never change once recorded.
CREATE TRIGGER IF NOT EXISTS journal_entries_no_update BEFORE UPDATE ON journal_entries
BEGIN
  SELECT RAISE(ABORT, 'journal_entries is append-only');
END;
CREATE TRIGGER IF NOT EXISTS journal_entries_no_delete BEFORE DELETE ON journal_entries
BEGIN
  SELECT RAISE(ABORT, 'journal_entries is append-only');
END;
CREATE TRIGGER IF NOT EXISTS journal_lines_no_update BEFORE UPDATE ON journal_lines
BEGIN
  SELECT RAISE(ABORT, 'journal_lines is append-only');
END;
CREATE TRIGGER IF NOT EXISTS journal_lines_no_delete BEFORE DELETE ON journal_lines
BEGIN
  SELECT RAISE(ABORT, 'journal_lines is append-only');
END;
CREATE TRIGGER IF NOT EXISTS payment_allocations_no_update BEFORE UPDATE ON payment_allocations
BEGIN
  SELECT RAISE(ABORT, 'payment_allocations is append-only');
END;
CREATE TRIGGER IF NOT EXISTS payment_allocations_no_delete BEFORE DELETE ON payment_allocations
BEGIN
  SELECT RAISE(ABORT, 'payment_allocations is append-only');
END;
CREATE TRIGGER IF NOT EXISTS payment_reversals_no_update BEFORE UPDATE ON payment_reversals
BEGIN
  SELECT RAISE(ABORT, 'payment_reversals is append-only');
END;
CREATE TRIGGER IF NOT EXISTS payment_reversals_no_delete BEFORE DELETE ON payment_reversals
BEGIN
  SELECT RAISE(ABORT, 'payment_reversals is append-only');
END;
CREATE TRIGGER IF NOT EXISTS payments_no_delete BEFORE DELETE ON payments
BEGIN
  SELECT RAISE(ABORT, 'payments are never deleted; record a reversal');
END;
CREATE TRIGGER IF NOT EXISTS payments_immutable_amount
BEFORE UPDATE OF amount_minor, currency, received_on, method, property_id ON payments
BEGIN
  SELECT RAISE(ABORT, 'payment facts are immutable; record a reversal');
END;
-- An allocation joins a payment and a charge of the same currency and the same property; a
-- missing payment or charge is left to the foreign keys.
CREATE TRIGGER IF NOT EXISTS payment_allocations_validate BEFORE INSERT ON payment_allocations
BEGIN
  SELECT RAISE(ABORT, 'allocation currency mismatch')
  WHERE (SELECT currency FROM payments WHERE id = NEW.payment_id)
        <> (SELECT currency FROM charges WHERE id = NEW.charge_id);
  SELECT RAISE(ABORT, 'allocation property mismatch')
  WHERE (SELECT property_id FROM payments WHERE id = NEW.payment_id)
        <> (SELECT property_id FROM charges WHERE id = NEW.charge_id);
END;
