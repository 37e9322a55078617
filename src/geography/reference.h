// The embedded geographic reference (countries, populated places) kept in the database, the
// realignment of stored property locations with it, and the notice of such corrections.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/wire.h"

namespace qm {

// The notice that a load corrected stored property locations (settings `geo.realigned_notice`).
struct GeoNotice {
  uint64_t count = 0;
  uint64_t regions = 0;
  uint64_t cities = 0;
  std::vector<std::string> properties;
  std::string dataset;
  bool operator==(const GeoNotice&) const = default;
};

// The three texts of a dataset: its version, the countries file and the places file.
struct GeoDataset {
  std::string_view version;    // trimmed before use
  std::string_view countries;  // 11 TAB-separated fields per line
  std::string_view places;     // 10 to 12 TAB-separated fields per line, ascending id
  bool places_gzip = false;    // `places` is gzip-compressed, inflated whole at load time
};

// A whole gzip stream, inflated; a damaged or truncated stream is an `Io` error.
Result<std::string> inflate_gzip(std::string_view stored);

// The dataset built into the program.
Result<GeoDataset> embedded_geo_dataset();
// The built-in dataset version, trimmed ("geonames-2026-10-08+corrections-2").
std::string geo_dataset_version();

// Loads the embedded reference when the stored marker `geo_dataset_version` differs from the
// expected one (the version, or with a country list the version, "#" and the codes joined by
// ","); with a list, only the places of those countries. Answers whether it loaded. All or
// nothing: on failure the previous reference, properties, audit log and marker stay.
Result<bool> refresh_geo_reference(sqlite3* db, const std::optional<std::vector<std::string>>& countries);
// The same from any dataset (tests).
Result<bool> refresh_geo_reference_from(sqlite3* db, const GeoDataset& dataset,
                                        const std::optional<std::vector<std::string>>& countries);

// Inside the caller's transaction: points each property's stored city and region at its
// place's names, one "location_corrected" audit event each, and stores the GeoNotice.
// Answers the number of corrected properties.
Result<uint64_t> realign_property_locations(sqlite3* db, std::string_view dataset);

// The stored notice, or none when absent or unreadable; a database error is the error.
Result<std::optional<GeoNotice>> read_geo_notice(sqlite3* db);

}  // namespace qm

namespace qm::wire {
template <>
struct Record<GeoNotice> {
  static constexpr std::string_view name = "GeoNotice";
  static const std::vector<Field<GeoNotice>>& fields();
};
}  // namespace qm::wire
