// Owners: the persons and companies for whose account properties are held, and the self owner
// that stands for the organization itself.
#pragma once
#include "base/text.h"
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "storage/sqlite.h"
#include "wire/records/owners.h"
#include "wire/wire.h"

namespace qm {

struct Organization;

// `trim_optional`, then a to z upper-cased: how an owner's country code is stored.
std::optional<std::string> normalize_country_code(const std::optional<std::string>& cc);

// An owner's fields as written to its row: the kind as given, the name trimmed, every other
// text through `trim_optional` and the country code through `normalize_country_code`.
OwnerInput normalized_owner_input(const OwnerInput& in);

// One owner as answered to the user interface.
struct Owner {
  std::string id;
  std::string kind;
  std::string name;
  std::optional<std::string> first_name;
  std::optional<std::string> legal_form;
  std::optional<std::string> registration_id;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> city;
  std::optional<std::string> country_code;
  std::optional<std::string> notes;
  bool is_self = false;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> archived_at;
  std::string display_name;
  int64_t property_count = 0;
};

// "Acme (SARL)" for a company with a legal form, "Awa Koffi" for a person with a first name,
// else the trimmed name.
std::string owner_display_name(std::string_view kind, std::string_view name,
                               const std::optional<std::string>& first_name,
                               const std::optional<std::string>& legal_form);

// The first failing rule of an owner's identity: kind, name, length of the name, country code.
Status validate_owner_input(const OwnerInput& in);

// An owner read from a row of the owners select (columns by name, with `property_count`).
Owner read_owner_row(const sql::Statement& row);

// Every owner (archived ones only when asked), the self owner first, then by lower-cased name
// and first name (ASCII letters only, as the database folds them).
Result<std::vector<Owner>> query_owners(sqlite3* db, bool include_archived);

// Clears the owner's archive mark inside the caller's transaction, with the "unarchived" audit
// event; an active owner only gets a new `updated_at` and the event. "NOT_FOUND:owner".
Result<Owner> unarchive_owner(sqlite3* db, std::string_view id);

// The owner with its count of open ownership periods on active properties; archived owners
// included. "NOT_FOUND:owner" when no row has the id.
Result<Owner> get_owner(sqlite3* db, std::string_view id);

// The owner, which new periods, mandates and movements may name only while it is not archived:
// "NOT_FOUND:owner", then "INVARIANT:OWNER_ARCHIVED".
Result<Owner> get_active_owner(sqlite3* db, std::string_view id);

// Creates an owner inside the caller's transaction: organization, manager profile, checks, row,
// read-back and the "created" audit event.
Result<Owner> insert_owner(sqlite3* db, const OwnerInput& in);
// The edit of an owner in one transaction of its own (the self owner only under the manager
// profile), with an "updated" audit event listing the changed fields when any; answers it as stored.
Result<Owner> update_owner(sqlite3* db, const std::string& id, const OwnerInput& in);
// Archives an owner in one transaction of its own: never the self owner nor one holding an open
// ownership period; an owner already archived keeps its mark. Answers it as stored.
Result<Owner> archive_owner(sqlite3* db, const std::string& id);

// "company" when the organization has a legal form that is not blank, else "person".
std::string self_owner_kind(const Organization& org);

// The self owner's id; creates it from the organization's identity when there is none.
Result<std::string> ensure_self_owner(sqlite3* db, const Organization& org);

// Copies the organization's identity onto the owner `owner_id` (no audit event).
Status update_owner_row(sqlite3* db, std::string_view owner_id, const Organization& org);

// Whether the owner was made as the organization's own self owner (by the first save of the
// organization, a change of profile or the schema upgrade) rather than entered as a third party
// and later given the self-owner flag.
Result<bool> is_organization_own_owner(sqlite3* db, std::string_view owner_id);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<Owner> {
  static constexpr std::string_view name = "Owner";
  static const std::vector<Field<Owner>>& fields() {
    using R = Owner;
    static const std::vector<Field<R>> f = {
        out("id", &R::id),
        out("kind", &R::kind),
        out("name", &R::name),
        opt("firstName", &R::first_name),
        opt("legalForm", &R::legal_form),
        opt("registrationId", &R::registration_id),
        opt("email", &R::email),
        opt("phone", &R::phone),
        opt("addressLine1", &R::address_line1),
        opt("addressLine2", &R::address_line2),
        opt("city", &R::city),
        opt("countryCode", &R::country_code),
        opt("notes", &R::notes),
        out("isSelf", &R::is_self),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
        opt("archivedAt", &R::archived_at),
        out("displayName", &R::display_name),
        out("propertyCount", &R::property_count),
    };
    return f;
  }
};

}  // namespace qm::wire
