/*
 * Keeps the country and place tables in step with a tab-separated dataset, then corrects the
 * properties that refer to those places. A refresh compares the stored marker with the one
 * expected for the dataset and stops there when they match. Otherwise one transaction replaces the
 * countries, writes the places over the old ones, removes those neither listed nor used, stores
 * the marker and realigns the properties. The place loader and the clean-up share the temporary
 * table geo_seen, so their order matters. The realignment leaves a JSON notice in the settings,
 * which is read back separately.
 */
#include "geography/reference.h"

#include "base/text.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "base/clock.h"
#include "base/embedded.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

constexpr std::string_view kVersionPath = "resources/embed/geo/version.txt";
constexpr std::string_view kCountriesPath = "resources/embed/geo/countries.tsv";
constexpr std::string_view kPlacesPath = "resources/embed/geo/cities.tsv.gz";


// Calls `each` for every line: a line ends at LF, a CR right before it is dropped, and the text
// after the last LF, if any, is a last line.
template <class F>
Status for_each_line(std::string_view text, F&& each) {
  size_t pos = 0;
  // A text that ends with LF gives no extra empty line, because pos then equals the size. Blank
  // lines in the middle are passed on as empty, and the first failing call ends the walk.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Without a closing LF the CR stays: "a\r\nb\r" gives "a" and then "b\r".
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto r = each(line); !r) return r;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return {};
}

// Empty fields are kept, so positions stay fixed: "a\t\tb" gives "a", "" and "b", and an empty
// line gives one empty field. The pieces are views into the line and live only as long as its
// text.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (true) {
    size_t tab = line.find('\t', pos);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(pos));
      break;
    }
    fields.push_back(line.substr(pos, tab - pos));
    pos = tab + 1;
  }
  return fields;
}

// Answers none unless the whole text is one number: "1.5" is read, "1.5x" and "" are not.
std::optional<double> read_real(std::string_view s) {
  // std::from_chars refuses a leading plus sign, so one is removed first; "++1" is still refused.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::string_view> non_empty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// The codes are joined in the order given, so the same countries in another order make another
// marker and cause a reload. An empty list still adds "#", which keeps it distinct from having no
// list at all.
std::string expected_marker(std::string_view version, const std::optional<std::vector<std::string>>& filter) {
  std::string marker(trim_ascii(version));
  if (filter) {
    marker += "#";
    for (size_t i = 0; i < filter->size(); ++i) {
      if (i) marker += ",";
      marker += (*filter)[i];
    }
  }
  return marker;
}

Status load_countries(sqlite3* db, std::string_view text) {
  if (auto r = sql::exec(db, "DELETE FROM geo_countries"); !r) return r;
  auto ins = sql::Statement::prepare(db,
                                     "INSERT INTO geo_countries (iso2, iso3, name_en, name_fr, continent, currency, "
                                     "currency_name, phone, capital, population, geonameid) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  if (!ins) return fail(ins.error());
  return for_each_line(text, [&](std::string_view line) -> Status {
    auto f = split_tabs(line);
    // Lines with too few fields, blank ones included, are skipped without an error; the check also
    // guards the fixed positions read below.
    if (f.size() < 11) return {};
    ins->reset();
    for (int i = 0; i < 5; ++i) ins->bind(i + 1, f[i]);
    // These four columns are optional: an empty field is bound as an absent value, not as an empty
    // string.
    for (int i = 5; i < 9; ++i) ins->bind(i + 1, non_empty(f[i]));
    ins->bind(10, parse_int64(f[9]).value_or(0));
    ins->bind(11, parse_int64(f[10]));
    return ins->run();
  });
}

Status load_places(sqlite3* db, std::string_view stored, bool gzip,
                   const std::optional<std::vector<std::string>>& filter) {
  // Declared at function level because the text and every field cut from it point into this buffer
  // until the last row is written.
  std::string inflated;
  if (gzip) {
    auto r = inflate_gzip(stored);
    if (!r) return fail(r.error());
    inflated = std::move(*r);
  }
  std::string_view text = gzip ? std::string_view(inflated) : stored;
  // The whole text is checked before the first row is written, so the fields can be bound as text
  // without a check per line.
  if (!is_valid_utf8(text)) return fail(AppError::io("stream did not contain valid UTF-8"));
  if (auto r = sql::exec(db, "CREATE TEMP TABLE IF NOT EXISTS geo_seen (geonameid INTEGER PRIMARY KEY)"); !r) return r;
  // The table may already exist on this connection. An id left in it would count as listed and
  // protect its place from the clean-up.
  if (auto r = sql::exec(db, "DELETE FROM geo_seen"); !r) return r;
  auto place = sql::Statement::prepare(db,
                                       "INSERT OR REPLACE INTO geo_cities (geonameid, country_code, name, search_key, "
                                       "admin1_code, admin1_name, population, latitude, longitude, time_zone, "
                                       "admin1_name_fr, alt_keys) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!place) return fail(place.error());
  // geo_seen collects the ids written by this load. An id that occurs twice in the dataset is
  // recorded once instead of failing.
  auto seen = sql::Statement::prepare(db, "INSERT OR IGNORE INTO geo_seen (geonameid) VALUES (?1)");
  if (!seen) return fail(seen.error());
  return for_each_line(text, [&](std::string_view line) -> Status {
    auto f = split_tabs(line);
    if (f.size() < 10) return {};
    // A place outside the filter is neither written nor recorded in geo_seen, so the clean-up
    // removes an older copy of it unless a property uses it.
    if (filter) {
      bool listed = false;
      for (const auto& code : *filter) listed = listed || f[1] == code;
      if (!listed) return {};
    }
    int64_t id = parse_int64(f[0]).value_or(0);
    place->reset();
    place->bind(1, id).bind(2, f[1]).bind(3, f[2]).bind(4, f[3]);
    place->bind(5, non_empty(f[4])).bind(6, non_empty(f[5]));
    place->bind(7, parse_int64(f[6]).value_or(0));
    place->bind(8, read_real(f[7])).bind(9, read_real(f[8]));
    place->bind(10, non_empty(f[9]));
    // The last two columns may be missing from a line, so their presence is tested before they are
    // read; a missing field and an empty one are stored alike.
    place->bind(11, f.size() > 10 ? non_empty(f[10]) : std::nullopt);
    place->bind(12, f.size() > 11 ? non_empty(f[11]) : std::nullopt);
    if (auto r = place->run(); !r) return r;
    seen->reset();
    seen->bind(1, id);
    return seen->run();
  });
}

}  // namespace

Result<std::string> inflate_gzip(std::string_view stored) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so the checksum is
  // verified as well.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return fail(AppError::io("cannot start inflating"));
  std::string out;
  // The first guess is four times the input, but at least 64 KiB: 10,000 bytes of input start with
  // 65,536 bytes of output, doubled each time they fill up.
  out.resize(std::max<size_t>(stored.size() * 4, 1 << 16));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  zs.avail_in = static_cast<uInt>(stored.size());
  int rc = Z_OK;
  const char* ended_early = nullptr;
  while (true) {
    // Growing here means inflate always has room to write. The output pointer is set again on
    // every turn because a resize may move the buffer.
    if (zs.total_out == out.size()) out.resize(out.size() * 2);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // As there is room for output, a lack of progress with no input left can only mean that the
    // stream stops before its end. The code is changed to an error so that the result below fails.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      rc = Z_DATA_ERROR;
      ended_early = "unexpected end of the compressed stream";
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  std::string message = ended_early ? ended_early : zs.msg ? zs.msg : "corrupt deflate stream";
  const size_t size = zs.total_out;
  // One gzip member is accepted. Bytes after it, even a second valid member, make the call fail
  // further down.
  const bool trailing = zs.avail_in != 0;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return fail(AppError::io(message));
  if (trailing) return fail(AppError::io("data after the end of the compressed stream"));
  // Cuts the unused part of the buffer off, leaving exactly the bytes produced.
  out.resize(size);
  return out;
}

Result<GeoDataset> embedded_geo_dataset() {
  auto version = embedded::text_resource(kVersionPath);
  auto countries = embedded::text_resource(kCountriesPath);
  auto places = embedded::text_resource(kPlacesPath);
  // All three resources are required; an incomplete set is an error rather than a partial load.
  if (!version || !countries || !places) return fail(AppError::io("geographic dataset missing from the program"));
  return GeoDataset{*version, *countries, *places, true};
}

// Answers an empty string when the version resource is absent.
std::string geo_dataset_version() {
  auto version = embedded::text_resource(kVersionPath);
  return std::string(trim_ascii(version ? *version : std::string_view()));
}

Result<bool> refresh_geo_reference(sqlite3* db, const std::optional<std::vector<std::string>>& countries) {
  auto dataset = embedded_geo_dataset();
  if (!dataset) return fail(dataset.error());
  return refresh_geo_reference_from(db, *dataset, countries);
}

Result<bool> refresh_geo_reference_from(sqlite3* db, const GeoDataset& dataset,
                                        const std::optional<std::vector<std::string>>& countries) {
  // 1. Nothing to do when this database already holds this version (and filter).
  const std::string marker = expected_marker(dataset.version, countries);
  auto stored = get_setting(db, "geo_dataset_version");
  if (!stored) return fail(stored.error());
  // Returns before any transaction is opened, so a database that is up to date is only read.
  if (*stored && **stored == marker) return false;

  // 2. to 13. One transaction: everything or nothing.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  if (auto r = load_countries(db, dataset.countries); !r) return fail(r.error());
  // The places go in without their indexes, which are built once afterwards from their own
  // stored definitions: far cheaper than updating them row by row.
  std::vector<std::string> indexes;
  {
    std::vector<std::string> names;
    // Indexes that SQLite creates itself for UNIQUE or PRIMARY KEY constraints have no sql text
    // and cannot be dropped, so they are left out. The names are collected first, so no index is
    // dropped while this query is still running.
    auto read = sql::each(
        db, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'geo_cities' AND sql IS NOT NULL",
        [&](const sql::Statement& row) {
          names.push_back(row.text(0));
          indexes.push_back(row.text(1));
        });
    if (!read) return fail(read.error());
    for (const auto& name : names)
      if (auto r = sql::exec(db, "DROP INDEX \"" + name + "\""); !r) return fail(r.error());
  }
  if (auto r = load_places(db, dataset.places, dataset.places_gzip, countries); !r) return fail(r.error());
  // The definitions saved above are run again unchanged, so an index added to the schema later is
  // dropped and rebuilt here without a change to this code.
  for (const auto& create : indexes)
    if (auto r = sql::exec(db, create); !r) return fail(r.error());
  // A place that left the dataset stays while a property still refers to it. The IS NOT NULL is
  // essential: NOT IN over a list that contains NULL is never true, so a single property without a
  // city would stop every deletion.
  if (auto r = sql::exec(db,
                       "DELETE FROM geo_cities WHERE geonameid NOT IN (SELECT geonameid FROM geo_seen) "
                       "AND geonameid NOT IN (SELECT city_geonameid FROM properties WHERE city_geonameid IS NOT NULL)");
      !r)
    return fail(r.error());
  if (auto r = sql::exec(db, "DROP TABLE geo_seen"); !r) return fail(r.error());
  if (auto r = set_setting(db, "geo_dataset_version", marker); !r) return fail(r.error());
  // Runs after the new names are in place, since it compares the properties with them. The marker
  // is passed as the dataset name, so notices and audit events include the country filter, if
  // there is one.
  if (auto r = realign_property_locations(db, marker); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return true;
}

Result<uint64_t> realign_property_locations(sqlite3* db, std::string_view dataset) {
  struct Row {
    std::string id, name;
    std::optional<std::string> city, region, ref_name, ref_region;
  };
  // The differing rows are collected before any update, because the updates change the very
  // columns the query compares. An absent value and an empty one count as equal and do not select
  // a property.
  std::vector<Row> rows;
  {
    auto read = sql::each(
        db,
        "SELECT p.id, p.name, p.city, p.admin1_name, c.name, c.admin1_name FROM properties p "
        "JOIN geo_cities c ON c.geonameid = p.city_geonameid "
        "WHERE coalesce(p.city, '') <> coalesce(c.name, '') OR coalesce(p.admin1_name, '') <> coalesce(c.admin1_name, '')",
        [&](const sql::Statement& row) {
          rows.push_back({row.text(0), row.text(1), row.opt_text(2), row.opt_text(3), row.opt_text(4), row.opt_text(5)});
        });
    if (!read) return fail(read.error());
  }
  // Nothing is stored in this case, so a notice from an earlier load stays as it was.
  if (rows.empty()) return 0;

  const std::string now = now_timestamp();
  auto update = sql::Statement::prepare(db, "UPDATE properties SET city = ?1, admin1_name = ?2, updated_at = ?3 WHERE id = ?4");
  if (!update) return fail(update.error());
  GeoNotice notice;
  notice.dataset = std::string(dataset);
  for (const auto& row : rows) {
    update->reset();
    update->bind(1, row.ref_name).bind(2, row.ref_region).bind(3, now).bind(4, row.id);
    if (auto r = update->run(); !r) return fail(r.error());
    nlohmann::json details = {
        {"city", {{"from", json_or_null(row.city)}, {"to", json_or_null(row.ref_name)}}},
        {"dataset", std::string(dataset)},
        {"name", row.name},
        {"region", {{"from", json_or_null(row.region)}, {"to", json_or_null(row.ref_region)}}},
    };
    if (auto r = insert_audit_event(db, "property", std::string_view(row.id), "location_corrected", details); !r)
      return fail(r.error());
    // A property can add to both counters, so regions and cities together may exceed count. With
    // one property whose city and region both changed, all three are 1.
    if (row.region.value_or("") != row.ref_region.value_or("")) ++notice.regions;
    if (row.city.value_or("") != row.ref_name.value_or("")) ++notice.cities;
    notice.properties.push_back(row.name);
  }
  notice.count = rows.size();
  // The replace handler substitutes invalid UTF-8 in a stored name; the default handler would
  // throw instead.
  const std::string stored =
      wire::encode(notice).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (auto r = set_setting(db, "geo.realigned_notice", stored); !r) return fail(r.error());
  return notice.count;
}

Result<std::optional<GeoNotice>> read_geo_notice(sqlite3* db) {
  auto stored = get_setting(db, "geo.realigned_notice");
  if (!stored) return fail(stored.error());
  if (!*stored) return std::optional<GeoNotice>{};
  // Exceptions are turned off, so malformed text yields a discarded value, which is answered as no
  // notice.
  auto json = nlohmann::json::parse(**stored, nullptr, false);
  if (json.is_discarded()) return std::optional<GeoNotice>{};
  GeoNotice notice;
  if (wire::decode(json, notice)) return std::optional<GeoNotice>{};
  return std::optional<GeoNotice>(std::move(notice));
}

}  // namespace qm

namespace qm::wire {

const std::vector<Field<GeoNotice>>& Record<GeoNotice>::fields() {
  using G = GeoNotice;
  // The two partial counts fall back to 0 when a stored notice lacks them, while the other fields
  // must be present.
  static const std::vector<Field<G>> f = {
      req("count", &G::count),
      def("regions", &G::regions, uint64_t{0}),
      def("cities", &G::cities, uint64_t{0}),
      req("properties", &G::properties),
      req("dataset", &G::dataset),
  };
  return f;
}

}  // namespace qm::wire
