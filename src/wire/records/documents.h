// The register of generated receipts as the interface reads it, and the filter of its listing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "wire/wire.h"

namespace qm {

// One registered receipt file; `reprint` is not stored (true when the export found an earlier
// receipt of the same payment or charge, always false in a listing).
struct Document {
  std::string id;
  std::optional<std::string> kind;
  std::optional<std::string> number;
  std::string label;
  std::string file_path;
  std::optional<std::string> sha256;
  std::optional<int64_t> bytes;
  std::optional<std::string> issued_on;
  std::string created_at;
  std::optional<std::string> payment_id;
  std::optional<std::string> charge_id;
  std::optional<std::string> lease_id;
  bool reprint = false;
};

struct DocumentFilter {
  std::optional<std::string> payment_id;
  std::optional<std::string> charge_id;
  std::optional<std::string> lease_id;
  std::optional<int64_t> limit;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<Document> {
  static constexpr std::string_view name = "Document";
  static const std::vector<Field<Document>>& fields();
};

template <>
struct Record<DocumentFilter> {
  static constexpr std::string_view name = "DocumentFilter";
  static const std::vector<Field<DocumentFilter>>& fields();
};

}  // namespace qm::wire
