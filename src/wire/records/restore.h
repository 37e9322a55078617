// One copy of the database as reported to the interface.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "wire/wire.h"

namespace qm {

struct BackupFile {
  std::string path;
  std::string sha256;
  uint64_t bytes = 0;
  bool encrypted = false;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<BackupFile> {
  static constexpr std::string_view name = "BackupFile";
  static const std::vector<Field<BackupFile>>& fields();
};

}  // namespace qm::wire

namespace qm {

// What a database holds, in a few figures.
struct BackupSummary {
  std::optional<std::string> organization;
  int64_t schema_version = 0;
  int64_t properties = 0;
  int64_t units = 0;
  int64_t tenants = 0;
  int64_t active_leases = 0;
  int64_t payments = 0;
  int64_t expenses = 0;
  std::optional<std::string> last_activity;
};

// A chosen backup file as checked before it may be restored.
struct BackupCheck {
  std::string path;
  std::string file_name;
  uint64_t bytes = 0;
  std::optional<std::string> modified_at;
  std::string sha256;
  std::string checksum;  // "verified", "mismatch" or "missing"
  bool encrypted = false;
  bool locked = false;
  std::optional<BackupSummary> summary;
  int64_t supported_schema_version = 0;
};

struct BackupInspection {
  BackupCheck backup;
  BackupSummary current;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<BackupSummary> {
  static constexpr std::string_view name = "BackupSummary";
  static const std::vector<Field<BackupSummary>>& fields();
};

template <>
struct Record<BackupCheck> {
  static constexpr std::string_view name = "BackupCheck";
  static const std::vector<Field<BackupCheck>>& fields();
};

template <>
struct Record<BackupInspection> {
  static constexpr std::string_view name = "BackupInspection";
  static const std::vector<Field<BackupInspection>>& fields();
};

}  // namespace qm::wire

namespace qm {

// What a restore did: the safety copy of the replaced database, and what the backup was.
struct RestoreOutcome {
  BackupFile safety_backup;
  bool encrypted = false;
  int64_t schema_from = 0;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<RestoreOutcome> {
  static constexpr std::string_view name = "RestoreOutcome";
  static const std::vector<Field<RestoreOutcome>>& fields();
};

}  // namespace qm::wire
