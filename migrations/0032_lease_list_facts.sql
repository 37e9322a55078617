-- The list of every lease reads two facts of each lease from its payments and charges: whether it
-- has a history (a confirmed payment, or a charge with something paid) and the start of its
-- latest rent period. Looked for lease by lease they were two seeks into the largest indexes of
-- the book for every lease listed, the most of the list's cost once its other figures were read
-- in one pass.
--
-- `lease_list_facts` holds them per lease, a copy of what the rows say, kept by triggers on every
-- insertion, change and deletion of a payment or a charge that can move them, whoever writes it:
-- the number of the lease's confirmed payments, the number of its charges with something paid,
-- and the greatest `period_start` of its rent charges that have one. A lease none of which
-- applies to has no row. The keys and the period starts are the rows' own values, so that the
-- list matches and orders them as a look-up of the rows would.
CREATE TABLE IF NOT EXISTS lease_list_facts (
  lease_id TEXT NOT NULL PRIMARY KEY,
  confirmed_payments INTEGER NOT NULL,
  paid_charges INTEGER NOT NULL,
  last_rent_period_start TEXT
) WITHOUT ROWID;

INSERT INTO lease_list_facts (lease_id, confirmed_payments, paid_charges, last_rent_period_start)
SELECT lease_id, sum(confirmed), sum(paid), max(period_start)
FROM (
  SELECT lease_id, 1 AS confirmed, 0 AS paid, NULL AS period_start FROM payments
  WHERE lease_id IS NOT NULL AND status = 'confirmed'
  UNION ALL
  SELECT lease_id, 0, amount_paid_minor > 0, CASE WHEN category = 'rent' THEN period_start END FROM charges
  WHERE lease_id IS NOT NULL AND (amount_paid_minor > 0 OR (category = 'rent' AND period_start IS NOT NULL))
)
GROUP BY lease_id;

-- A payment: confirmed with a lease, it counts for that lease.
CREATE TRIGGER IF NOT EXISTS payments_lease_list_facts_insert AFTER INSERT ON payments
WHEN NEW.lease_id IS NOT NULL AND NEW.status = 'confirmed'
BEGIN
  INSERT INTO lease_list_facts (lease_id, confirmed_payments, paid_charges) VALUES (NEW.lease_id, 1, 0)
  ON CONFLICT (lease_id) DO UPDATE SET confirmed_payments = confirmed_payments + 1;
END;

CREATE TRIGGER IF NOT EXISTS payments_lease_list_facts_update AFTER UPDATE OF lease_id, status ON payments
WHEN (OLD.status = 'confirmed') IS NOT (NEW.status = 'confirmed') OR OLD.lease_id IS NOT NEW.lease_id
BEGIN
  UPDATE lease_list_facts SET confirmed_payments = confirmed_payments - 1
  WHERE OLD.status = 'confirmed' AND lease_id = OLD.lease_id;
  INSERT INTO lease_list_facts (lease_id, confirmed_payments, paid_charges)
  SELECT NEW.lease_id, 1, 0 WHERE NEW.lease_id IS NOT NULL AND NEW.status = 'confirmed'
  ON CONFLICT (lease_id) DO UPDATE SET confirmed_payments = confirmed_payments + 1;
  DELETE FROM lease_list_facts WHERE lease_id = OLD.lease_id AND confirmed_payments = 0 AND paid_charges = 0
    AND last_rent_period_start IS NULL;
END;

CREATE TRIGGER IF NOT EXISTS payments_lease_list_facts_delete AFTER DELETE ON payments
WHEN OLD.lease_id IS NOT NULL AND OLD.status = 'confirmed'
BEGIN
  UPDATE lease_list_facts SET confirmed_payments = confirmed_payments - 1 WHERE lease_id = OLD.lease_id;
  DELETE FROM lease_list_facts WHERE lease_id = OLD.lease_id AND confirmed_payments = 0 AND paid_charges = 0
    AND last_rent_period_start IS NULL;
END;

-- A charge: with a lease, it counts for that lease when something of it is paid, and a rent with
-- a period may be the latest. A new one can only raise the latest period; one that leaves the
-- lease's rents (deleted, or its lease, category or period changed) makes it read again from the
-- lease's rents in the index of rent periods, after the change.
CREATE TRIGGER IF NOT EXISTS charges_lease_list_facts_insert AFTER INSERT ON charges
WHEN NEW.lease_id IS NOT NULL AND (NEW.amount_paid_minor > 0 OR (NEW.category = 'rent' AND NEW.period_start IS NOT NULL))
BEGIN
  INSERT INTO lease_list_facts (lease_id, confirmed_payments, paid_charges, last_rent_period_start)
  VALUES (NEW.lease_id, 0, NEW.amount_paid_minor > 0, CASE WHEN NEW.category = 'rent' THEN NEW.period_start END)
  ON CONFLICT (lease_id) DO UPDATE SET
    paid_charges = paid_charges + excluded.paid_charges,
    last_rent_period_start = CASE
      WHEN last_rent_period_start IS NULL OR excluded.last_rent_period_start > last_rent_period_start
      THEN coalesce(excluded.last_rent_period_start, last_rent_period_start)
      ELSE last_rent_period_start END;
END;

CREATE TRIGGER IF NOT EXISTS charges_lease_list_facts_update
AFTER UPDATE OF lease_id, category, period_start, amount_paid_minor ON charges
WHEN OLD.lease_id IS NOT NEW.lease_id OR (OLD.amount_paid_minor > 0) IS NOT (NEW.amount_paid_minor > 0)
  OR OLD.category IS NOT NEW.category OR OLD.period_start IS NOT NEW.period_start
BEGIN
  UPDATE lease_list_facts SET
    paid_charges = paid_charges - (OLD.amount_paid_minor > 0),
    last_rent_period_start = CASE
      WHEN OLD.category = 'rent' AND OLD.period_start IS NOT NULL
       AND (OLD.lease_id IS NOT NEW.lease_id OR OLD.category IS NOT NEW.category OR OLD.period_start IS NOT NEW.period_start)
      THEN (SELECT c.period_start FROM charges c WHERE c.lease_id = OLD.lease_id AND c.category = 'rent'
            AND c.period_start IS NOT NULL ORDER BY c.period_start DESC LIMIT 1)
      ELSE last_rent_period_start END
  WHERE lease_id = OLD.lease_id;
  INSERT INTO lease_list_facts (lease_id, confirmed_payments, paid_charges, last_rent_period_start)
  SELECT NEW.lease_id, 0, NEW.amount_paid_minor > 0, CASE WHEN NEW.category = 'rent' THEN NEW.period_start END
  WHERE NEW.lease_id IS NOT NULL AND (NEW.amount_paid_minor > 0 OR (NEW.category = 'rent' AND NEW.period_start IS NOT NULL))
  ON CONFLICT (lease_id) DO UPDATE SET
    paid_charges = paid_charges + excluded.paid_charges,
    last_rent_period_start = CASE
      WHEN last_rent_period_start IS NULL OR excluded.last_rent_period_start > last_rent_period_start
      THEN coalesce(excluded.last_rent_period_start, last_rent_period_start)
      ELSE last_rent_period_start END;
  DELETE FROM lease_list_facts WHERE lease_id = OLD.lease_id AND confirmed_payments = 0 AND paid_charges = 0
    AND last_rent_period_start IS NULL;
END;

CREATE TRIGGER IF NOT EXISTS charges_lease_list_facts_delete AFTER DELETE ON charges
WHEN OLD.lease_id IS NOT NULL AND (OLD.amount_paid_minor > 0 OR (OLD.category = 'rent' AND OLD.period_start IS NOT NULL))
BEGIN
  UPDATE lease_list_facts SET
    paid_charges = paid_charges - (OLD.amount_paid_minor > 0),
    last_rent_period_start = CASE
      WHEN OLD.category = 'rent' AND OLD.period_start IS NOT NULL
      THEN (SELECT c.period_start FROM charges c WHERE c.lease_id = OLD.lease_id AND c.category = 'rent'
            AND c.period_start IS NOT NULL ORDER BY c.period_start DESC LIMIT 1)
      ELSE last_rent_period_start END
  WHERE lease_id = OLD.lease_id;
  DELETE FROM lease_list_facts WHERE lease_id = OLD.lease_id AND confirmed_payments = 0 AND paid_charges = 0
    AND last_rent_period_start IS NULL;
END;
