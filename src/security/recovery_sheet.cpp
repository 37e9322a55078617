/*
 * Fills one of two fixed text sets into a document tree, has the pdf code turn that tree into PDF
 * bytes, writes them to the path the user chose and leaves an audit event. write_recovery_sheet
 * drives the sequence: one visit to the database copies out what the sheet needs, rendering and
 * file writing happen outside it, and a second visit records the path. A failure in rendering or
 * in the target checks returns before anything is written, and the event is inserted only after
 * the write succeeds.
 */
#include "security/recovery_sheet.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "documents/files.h"
#include "domain/common.h"
#include "domain/organization.h"
#include "pdf/model.h"
#include "pdf/render.h"
#include "storage/files.h"
#include "storage/records.h"
#include "storage/user_files.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Both tables below fill this struct by position and every field has the same type, so swapping
// two fields here or two texts there still compiles and prints the wrong text in the wrong place.
struct SheetTexts {
  const char* title;
  const char* issued_on_label;
  const char* footer;
  const char* keep_safe;
  const char* key_label;
  const char* key_words;
  const char* forgotten;
  const char* validity;
  const char* signature;
};

// Adjacent literals join into one field; only the commas separate fields. Losing one would merge
// two texts and leave `signature` null.
const SheetTexts kFrench = {
    "Cl\u00e9 de r\u00e9cup\u00e9ration",
    "G\u00e9n\u00e9r\u00e9e le",
    "Document confidentiel \u2014 g\u00e9n\u00e9r\u00e9 localement par Quillmere, jamais transmis.",
    "Conservez cette feuille en lieu s\u00fbr, hors du poste (coffre, dossier ferm\u00e9). Toute personne qui la "
    "d\u00e9tient peut ouvrir vos donn\u00e9es.",
    "Cl\u00e9 de r\u00e9cup\u00e9ration Quillmere",
    "8 groupes de 5 caract\u00e8res. Les lettres O, I et L ne sont jamais utilis\u00e9es : lisez 0 (z\u00e9ro) et 1 "
    "(un).",
    "Si vous oubliez votre mot de passe : ouvrez Quillmere, choisissez \u00ab Mot de passe oubli\u00e9 \u00bb, saisissez "
    "cette cl\u00e9 puis un nouveau mot de passe. Sans le mot de passe ni cette cl\u00e9, les donn\u00e9es sont "
    "d\u00e9finitivement illisibles : Quillmere ne conserve aucun double et ne peut pas les r\u00e9cup\u00e9rer.",
    "Cette cl\u00e9 reste valable tant qu'elle n'est pas remplac\u00e9e (Param\u00e8tres \u203a S\u00e9curit\u00e9 \u203a "
    "Nouvelle cl\u00e9 de r\u00e9cup\u00e9ration). Les sauvegardes d'une base chiffr\u00e9e restent chiffr\u00e9es et "
    "s'ouvrent avec le m\u00eame mot de passe ou cette cl\u00e9, \u00e0 condition de conserver le fichier \u00ab "
    ".security.json \u00bb copi\u00e9 \u00e0 c\u00f4t\u00e9 de chaque sauvegarde.",
    "Date et lieu de rangement",
};

const SheetTexts kEnglish = {
    "Recovery key",
    "Generated on",
    "Confidential document \u2014 generated locally by Quillmere, never transmitted.",
    "Keep this sheet in a safe place, away from the computer (safe, locked file). Anyone holding it can open your "
    "data.",
    "Quillmere recovery key",
    "8 groups of 5 characters. The letters O, I and L are never used: read 0 (zero) and 1 (one).",
    "If you forget your password: open Quillmere, choose \u201cForgot password\u201d, type this key and then a new "
    "password. Without the password or this key, the data is permanently unreadable: Quillmere keeps no copy and "
    "cannot recover it.",
    "This key stays valid until replaced (Settings \u203a Security \u203a New recovery key). Backups of an encrypted "
    "database stay encrypted and open with the same password or this key, provided the \u201c.security.json\u201d "
    "file copied next to each backup is kept.",
    "Date and storage place",
};

}  // namespace

nlohmann::json recovery_sheet_tree(std::string_view organization_name, std::string_view recovery_code,
                                   std::string_view locale, std::string_view issued_on, std::string_view issuer_line) {
  // The match is exact: "fr" picks French, while "FR" or "fr-CA" gets English texts, although the
  // tree's `locale` still carries the value as given.
  const SheetTexts& t = locale == "fr" ? kFrench : kEnglish;
  using J = nlohmann::json;
  // The code travels as the `value` of an "amount" section, with the reading help as its `words`.
  // J::array is spelled out because a bare braced list can be taken for an object when its
  // elements look like key and value pairs.
  J sections = J::array({
      J{{"type", "paragraph"}, {"emphasis", true}, {"text", t.keep_safe}},
      J{{"type", "amount"}, {"label", t.key_label}, {"value", std::string(recovery_code)}, {"words", t.key_words}},
      J{{"type", "paragraph"}, {"emphasis", false}, {"text", t.forgotten}},
      J{{"type", "note"}, {"text", t.validity}},
      J{{"type", "signature"}, {"label", t.signature}},
  });
  // A sheet has no document number and no sum, so `number` is null and `verification` carries 0
  // with "XXX", the ISO 4217 code for no currency.
  J tree = {
      {"kind", "recovery_sheet"},
      {"locale", std::string(locale)},
      {"paper", "a4"},
      {"title", t.title},
      {"number", nullptr},
      {"numberLabel", ""},
      {"issuedOn", std::string(issued_on)},
      {"issuedOnLabel", t.issued_on_label},
      {"issuer", J{{"name", std::string(organization_name)}, {"lines", J::array({std::string(issuer_line)})}}},
      {"sections", std::move(sections)},
      {"watermark", nullptr},
      {"footer", t.footer},
      {"verification", J{{"amountMinor", 0}, {"currency", "XXX"}}},
  };
  return tree;
}

std::expected<std::string, std::string> recovery_sheet_model(std::string_view organization_name,
                                                             std::string_view recovery_code, std::string_view locale,
                                                             std::string_view issued_on, std::string_view issuer_line) {
  auto tree = recovery_sheet_tree(organization_name, recovery_code, locale, issued_on, issuer_line);
  // A tree the reader refuses comes back as its error text, so a mistake in the keys above shows
  // up here at run time, not when compiling.
  auto model = pdf::document_model_from_value(tree);
  if (!model) return std::unexpected(model.error());
  return pdf::render_pdf(*model, pdf::DocumentImages{});
}

Status record_recovery_sheet_written(AppState& st, std::string_view target_path) {
  return with_db(st, [&](sqlite3* db) {
    return insert_audit_event(db, "security", std::nullopt, "recovery_sheet_written",
                              nlohmann::json{{"path", std::string(target_path)}});
  });
}

Result<uint64_t> write_recovery_sheet(AppState& st, std::string_view target_path, std::string_view recovery_code) {
  struct Facts {
    std::string name;
    std::string locale;
    std::string today;
  };
  auto facts = with_db(st, [](sqlite3* db) -> Result<Facts> {
    // Two levels: the outer result fails when the load fails, while an empty inner optional means
    // there is no organization yet and the defaults below stay.
    auto org = load_organization(db);
    if (!org) return fail(org.error());
    // Without an organization the sheet is issued in the name "Quillmere" and in French.
    Facts f{"Quillmere", "fr", today_for_organization(db)};
    if (*org) {
      f.name = (*org)->name;
      f.locale = (*org)->locale;
    }
    return f;
  });
  if (!facts) return fail(facts.error());

  // Rendering comes before the target checks, so when both would fail the caller sees the
  // DOCUMENT_RENDER error.
  auto bytes = recovery_sheet_model(facts->name, recovery_code, facts->locale, facts->today, pdf::kProducer);
  if (!bytes) return fail(invariant("DOCUMENT_RENDER:" + bytes.error()));
  if (!has_pdf_extension(target_path)) return fail(invariant("DOCUMENT_TARGET_NOT_PDF"));
  // The sheet goes into a folder the user chose: none is made for it.
  if (const fs::path folder = fs::u8path(target_path).parent_path(); folder.is_absolute() && !fs::is_directory(folder))
    return fail(AppError::io("No such file or directory"));
  // Mode 0600 limits the file to its owner, since the sheet shows the code in clear.
  if (auto r = write_user_file(fs::u8path(target_path), *bytes, 0600); !r) return fail(r.error());
  // The file is already in place here: if the event cannot be inserted the caller gets an error,
  // yet the sheet remains.
  if (auto r = record_recovery_sheet_written(st, target_path); !r) return fail(r.error());
  return static_cast<uint64_t>(bytes->size());
}

}  // namespace qm
