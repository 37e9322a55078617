// Form drafts: the state of a form that is being filled in, kept as JSON text under a fixed key
// in the table `form_drafts`, so that a user who leaves the screen or closes the window finds the
// entry again. Drafts are not accounting facts: they are replaced, pruned and deleted freely, and
// only clearing all of them leaves an audit event.
#pragma once
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "wire/wire.h"

namespace qm {

// Longest key, in bytes, once trimmed.
inline constexpr size_t kDraftKeyMaxBytes = 200;
// Longest payload, in bytes (256 KiB).
inline constexpr size_t kDraftPayloadMaxBytes = 262'144;
// Drafts not updated for longer than this (60 days) are deleted.
inline constexpr int64_t kDraftMaxAgeSeconds = 5'184'000;
// Only this many drafts, the most recently updated ones, are kept.
inline constexpr int64_t kDraftsKept = 50;

// One stored draft as answered to the user interface.
struct FormDraft {
  std::string key;
  std::string payload;  // the JSON text exactly as stored
  std::optional<std::string> label;
  std::string created_at;
  std::string updated_at;
};

// The key without white space at either end; "DRAFT_KEY_INVALID" unless 1 to 200 bytes remain.
Result<std::string> normalize_draft_key(std::string_view key);

// "DRAFT_TOO_LARGE" beyond 256 KiB, "DRAFT_PAYLOAD_INVALID" unless the text is exactly one JSON
// value (white space around it allowed).
Status validate_draft_payload(std::string_view payload);

// The draft stored under the normalized key, or none.
Result<std::optional<FormDraft>> find_form_draft(sqlite3* db, std::string_view key);

// Deletes the drafts older than 60 days relative to `now`, then all but the 50 most recently
// updated ones.
Status prune_form_drafts(sqlite3* db, std::chrono::system_clock::time_point now);
Status prune_form_drafts(sqlite3* db);

// Stores the draft (created on first save, replaced after; its creation time kept), prunes, and
// answers the stored row. No transaction: a failure after the upsert leaves the draft stored.
Result<FormDraft> save_form_draft(sqlite3* db, std::string_view key, std::string_view payload,
                                  const std::optional<std::string>& label);
// Every draft, most recently updated first, after pruning.
Result<std::vector<FormDraft>> list_form_drafts(sqlite3* db);
// Whether a draft was stored under the key (and is now gone).
Result<bool> delete_form_draft(sqlite3* db, std::string_view key);
// Deletes every draft; when there was any, appends the audit event "draft" / "cleared" with the
// count. Answers the number deleted.
Result<int64_t> clear_form_drafts(sqlite3* db);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<FormDraft> {
  static constexpr std::string_view name = "FormDraft";
  static const std::vector<Field<FormDraft>>& fields() {
    using R = FormDraft;
    static const std::vector<Field<R>> f = {
        out("key", &R::key),
        out("payload", &R::payload),
        opt("label", &R::label),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
    };
    return f;
  }
};

}  // namespace qm::wire
