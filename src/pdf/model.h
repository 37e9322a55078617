// The document model: the ready-to-print description of one document (receipt, cash report,
// owner statement, recovery sheet) that the PDF writer renders. Composed by the user interface (or
// by the core for the recovery sheet) and read with the general rules of the wire records.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/wire.h"

namespace qm::pdf {

struct Issuer {
  std::string name;
  std::vector<std::string> lines;  // legal form, address lines, contacts, registration, already formatted
};

// The amount and currency the document certifies; never printed.
struct Verification {
  int64_t amount_minor = 0;
  std::string currency;
};

struct MetaItem {
  std::string label;
  std::string value;
};

struct Column {
  std::string label;
  std::string align;  // "right" right-aligns the column; anything else left-aligns it
  double width = 0;   // relative share of the table width
};

struct Table {
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
  std::optional<std::vector<std::string>> total_row;
};

struct MetaSection {
  std::vector<MetaItem> items;
};
struct PartySection {
  std::string label;
  std::vector<std::string> lines;
};
struct TableSection {
  Table table;
};
struct AmountSection {
  std::string label;
  std::string value;
  std::string words;
};
struct ParagraphSection {
  std::string text;
  bool emphasis = false;
};
struct NoteSection {
  std::string text;
};
struct SignatureSection {
  std::string label;
};

// One body block, tagged by "type" on the wire ("meta", "party", "table", "amount", "paragraph",
// "note", "signature", in the order of the alternatives).
struct Section {
  std::variant<MetaSection, PartySection, TableSection, AmountSection, ParagraphSection, NoteSection, SignatureSection>
      body;
};

struct DocumentModel {
  std::string kind;
  std::string locale;
  std::string paper;
  std::string title;
  std::optional<std::string> number;
  std::string number_label;
  std::string issued_on;
  std::string issued_on_label;
  Issuer issuer;
  std::vector<Section> sections;
  std::optional<std::string> watermark;
  std::string footer;
  Verification verification;
};

// Reads the command argument `key` ("model") of `command` from the argument object, with the
// shell's texts: "invalid args `model` for command `<command>`: " and the reader's text, or the
// missing-argument text when the argument is absent.
std::expected<DocumentModel, std::string> decode_document_model_arg(const wire::Json& args, std::string_view command,
                                                                    std::string_view key = "model");

// Readers of an already parsed value tree, with the same rules and texts as the argument reader.
std::expected<DocumentModel, std::string> document_model_from_value(const wire::Json& value);
std::expected<Section, std::string> section_from_value(const wire::Json& value);
std::expected<Issuer, std::string> issuer_from_value(const wire::Json& value);
std::expected<Verification, std::string> verification_from_value(const wire::Json& value);

}  // namespace qm::pdf

namespace qm::wire {

template <>
struct Record<pdf::Issuer> {
  static constexpr std::string_view name = "Issuer";
  static const std::vector<Field<pdf::Issuer>>& fields();
};
template <>
struct Record<pdf::Verification> {
  static constexpr std::string_view name = "Verification";
  static const std::vector<Field<pdf::Verification>>& fields();
};
template <>
struct Record<pdf::MetaItem> {
  static constexpr std::string_view name = "MetaItem";
  static const std::vector<Field<pdf::MetaItem>>& fields();
};
template <>
struct Record<pdf::Column> {
  static constexpr std::string_view name = "Column";
  static const std::vector<Field<pdf::Column>>& fields();
};
template <>
struct Record<pdf::Table> {
  static constexpr std::string_view name = "Table";
  static const std::vector<Field<pdf::Table>>& fields();
};
template <>
struct Record<pdf::MetaSection> {
  static constexpr std::string_view name = "variant Section::Meta";
  static const std::vector<Field<pdf::MetaSection>>& fields();
};
template <>
struct Record<pdf::PartySection> {
  static constexpr std::string_view name = "variant Section::Party";
  static const std::vector<Field<pdf::PartySection>>& fields();
};
template <>
struct Record<pdf::TableSection> {
  static constexpr std::string_view name = "variant Section::Table";
  static const std::vector<Field<pdf::TableSection>>& fields();
};
template <>
struct Record<pdf::AmountSection> {
  static constexpr std::string_view name = "variant Section::Amount";
  static const std::vector<Field<pdf::AmountSection>>& fields();
};
template <>
struct Record<pdf::ParagraphSection> {
  static constexpr std::string_view name = "variant Section::Paragraph";
  static const std::vector<Field<pdf::ParagraphSection>>& fields();
};
template <>
struct Record<pdf::NoteSection> {
  static constexpr std::string_view name = "variant Section::Note";
  static const std::vector<Field<pdf::NoteSection>>& fields();
};
template <>
struct Record<pdf::SignatureSection> {
  static constexpr std::string_view name = "variant Section::Signature";
  static const std::vector<Field<pdf::SignatureSection>>& fields();
};
template <>
struct Record<pdf::DocumentModel> {
  static constexpr std::string_view name = "DocumentModel";
  static const std::vector<Field<pdf::DocumentModel>>& fields();
};

// The internally tagged section: "type" is read first wherever it stands, the variant's fields
// from the other keys of the same object; as an array, the tag followed by the fields.
template <>
struct Codec<pdf::Section> {
  static Decoded decode(const Json& j, pdf::Section& out);
  static Out encode(const pdf::Section& s);
};

}  // namespace qm::wire
