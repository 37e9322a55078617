// The members of the wire records declared in restore.h.
#include "wire/records/restore.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Names the wire keys of backup and restore results, which the program sends to the interface. A
// backup file description is reused as the safety copy of a restore, and a database summary is
// reused both for the chosen backup and for the current database, so the two can be compared key
// by key.
const std::vector<Field<BackupFile>>& Record<BackupFile>::fields() {
  using R = BackupFile;
  static const std::vector<Field<R>> f = {
      out("path", &R::path),
      out("sha256", &R::sha256),
      out("bytes", &R::bytes),
      out("encrypted", &R::encrypted),
  };
  return f;
}

const std::vector<Field<BackupSummary>>& Record<BackupSummary>::fields() {
  using R = BackupSummary;
  // The organization and the last activity may have no value, unlike the counts, which start at 0.
  static const std::vector<Field<R>> f = {
      opt("organization", &R::organization),
      out("schemaVersion", &R::schema_version),
      out("properties", &R::properties),
      out("units", &R::units),
      out("tenants", &R::tenants),
      out("activeLeases", &R::active_leases),
      out("payments", &R::payments),
      out("expenses", &R::expenses),
      opt("lastActivity", &R::last_activity),
  };
  return f;
}

const std::vector<Field<BackupCheck>>& Record<BackupCheck>::fields() {
  using R = BackupCheck;
  // The summary is optional, so a reader must handle a check that has none. The supported schema
  // version stands outside it and is present even then.
  static const std::vector<Field<R>> f = {
      out("path", &R::path),
      out("fileName", &R::file_name),
      out("bytes", &R::bytes),
      opt("modifiedAt", &R::modified_at),
      out("sha256", &R::sha256),
      out("checksum", &R::checksum),
      out("encrypted", &R::encrypted),
      out("locked", &R::locked),
      opt("summary", &R::summary),
      out("supportedSchemaVersion", &R::supported_schema_version),
  };
  return f;
}

const std::vector<Field<BackupInspection>>& Record<BackupInspection>::fields() {
  using R = BackupInspection;
  static const std::vector<Field<R>> f = {
      out("backup", &R::backup),
      out("current", &R::current),
  };
  return f;
}

const std::vector<Field<RestoreOutcome>>& Record<RestoreOutcome>::fields() {
  using R = RestoreOutcome;
  // The safety copy is a full BackupFile with its own encrypted flag, distinct from the outer one,
  // which describes the restored backup.
  static const std::vector<Field<R>> f = {
      out("safetyBackup", &R::safety_backup),
      out("encrypted", &R::encrypted),
      out("schemaFrom", &R::schema_from),
  };
  return f;
}

}  // namespace qm::wire
