/*
 * Reads a parsed JSON tree into a DocumentModel or one of its parts, and writes a Section back to
 * JSON. Record types supply tables of fields for the wire reader, and two places need code of
 * their own: a table's columns, whose widths are checked as they are read, and a section, whose
 * variant is chosen by its "type" tag. decode_document_model_arg finds the value among a command's
 * arguments and passes it to document_model_from_value. Failures travel up as text, an empty
 * Decoded meaning success, and the argument reader puts the key and command in front.
 */
#include "pdf/model.h"

#include <array>
#include <cmath>

namespace qm::wire {

using namespace qm::pdf;

const std::vector<Field<Issuer>>& Record<Issuer>::fields() {
  using R = Issuer;
  // Built at the first call and shared by later ones through the returned reference; C++
  // guarantees a single construction even when threads race to it. The other tables below work the
  // same way.
  static const std::vector<Field<R>> f = {req("name", &R::name), req("lines", &R::lines)};
  return f;
}

const std::vector<Field<Verification>>& Record<Verification>::fields() {
  using R = Verification;
  static const std::vector<Field<R>> f = {req("amountMinor", &R::amount_minor), req("currency", &R::currency)};
  return f;
}

const std::vector<Field<MetaItem>>& Record<MetaItem>::fields() {
  using R = MetaItem;
  static const std::vector<Field<R>> f = {req("label", &R::label), req("value", &R::value)};
  return f;
}

const std::vector<Field<Column>>& Record<Column>::fields() {
  using R = Column;
  static const std::vector<Field<R>> f = {req("label", &R::label), req("align", &R::align), req("width", &R::width)};
  return f;
}

namespace {

// The layout divides the table's width by the sum of the column widths: a width that is not a
// finite number, or widths whose sum overflows, would put no number at all in the page.
Field<Table> columns_field() {
  // Starts from the ordinary required field, keeping whatever else req sets up, and replaces just
  // its decoder.
  Field<Table> f = req("columns", &Table::columns);
  f.decode = [](Table& t, const Json& j) -> Decoded {
    if (auto e = Codec<std::vector<Column>>::decode(j, t.columns)) return e;
    double sum = 0;
    for (const auto& c : t.columns) {
      // Tested one by one before the sum is judged, so that the message can show the offending
      // width.
      if (!std::isfinite(c.width)) return std::string("invalid value: column width ") + float_text(c.width) + ", expected a finite number";
      sum += c.width;
    }
    // Finite widths can still overflow together: 1e308 and 1e308 both pass the loop, yet add up to
    // infinity and are refused. A table without columns sums to 0 and passes.
    if (!std::isfinite(sum)) return std::string("invalid value: column widths whose sum is not finite, expected a finite sum");
    return std::nullopt;
  };
  return f;
}

}  // namespace

const std::vector<Field<Table>>& Record<Table>::fields() {
  using R = Table;
  // Nothing here ties a row's length to the number of columns: draw_table_row drops cells past the
  // last column and leaves missing ones blank.
  static const std::vector<Field<R>> f = {columns_field(), req("rows", &R::rows), opt("totalRow", &R::total_row)};
  return f;
}

const std::vector<Field<MetaSection>>& Record<MetaSection>::fields() {
  using R = MetaSection;
  static const std::vector<Field<R>> f = {req("items", &R::items)};
  return f;
}

const std::vector<Field<PartySection>>& Record<PartySection>::fields() {
  using R = PartySection;
  static const std::vector<Field<R>> f = {req("label", &R::label), req("lines", &R::lines)};
  return f;
}

const std::vector<Field<TableSection>>& Record<TableSection>::fields() {
  using R = TableSection;
  static const std::vector<Field<R>> f = {req("table", &R::table)};
  return f;
}

const std::vector<Field<AmountSection>>& Record<AmountSection>::fields() {
  using R = AmountSection;
  // The order counts when a section arrives as an array: after the tag, the values are matched to
  // label, value and words by position.
  static const std::vector<Field<R>> f = {req("label", &R::label), req("value", &R::value), req("words", &R::words)};
  return f;
}

const std::vector<Field<ParagraphSection>>& Record<ParagraphSection>::fields() {
  using R = ParagraphSection;
  static const std::vector<Field<R>> f = {req("text", &R::text), req("emphasis", &R::emphasis)};
  return f;
}

const std::vector<Field<NoteSection>>& Record<NoteSection>::fields() {
  using R = NoteSection;
  static const std::vector<Field<R>> f = {req("text", &R::text)};
  return f;
}

const std::vector<Field<SignatureSection>>& Record<SignatureSection>::fields() {
  using R = SignatureSection;
  static const std::vector<Field<R>> f = {req("label", &R::label)};
  return f;
}

const std::vector<Field<DocumentModel>>& Record<DocumentModel>::fields() {
  using R = DocumentModel;
  // A member added to DocumentModel must also be listed here, or it keeps its default whatever the
  // input holds.
  static const std::vector<Field<R>> f = {
      req("kind", &R::kind),
      req("locale", &R::locale),
      req("paper", &R::paper),
      req("title", &R::title),
      opt("number", &R::number),
      req("numberLabel", &R::number_label),
      req("issuedOn", &R::issued_on),
      req("issuedOnLabel", &R::issued_on_label),
      req("issuer", &R::issuer),
      req("sections", &R::sections),
      opt("watermark", &R::watermark),
      req("footer", &R::footer),
      req("verification", &R::verification),
  };
  return f;
}

namespace {

// The variant names on the wire, in the order of the alternatives of Section::body.
constexpr std::array<std::string_view, 7> kSectionTypes = {"meta",      "party", "table",    "amount",
                                                           "paragraph", "note",  "signature"};

// Turns the run-time index into a compile-time alternative by trying I = 0, 1, 2 and so on. For
// "table" the index is 2, so the calls for 0 and 1 pass it on and the third decodes a
// TableSection.
template <size_t I>
Decoded decode_variant(size_t index, const Json& j, Section& out) {
  // Has to be a compile-time test: the instantiation for I = 7 ends the recursion, and
  // variant_alternative_t<7> would not compile.
  if constexpr (I < kSectionTypes.size()) {
    if (index != I) return decode_variant<I + 1>(index, j, out);
    // Decoded into a local first, so a failure leaves out.body as it was.
    std::variant_alternative_t<I, decltype(Section::body)> v{};
    if (auto e = Codec<decltype(v)>::decode(j, v)) return e;
    out.body = std::move(v);
    return std::nullopt;
  } else {
    return "unknown section";
  }
}

// The variant named by the tag value, or the text that refuses it.
std::expected<size_t, std::string> variant_index(const Json& tag) {
  // Must come before get_ref, which needs the value to be a string.
  if (!tag.is_string()) return std::unexpected(invalid_type(tag, "variant identifier"));
  const std::string& name = tag.get_ref<const std::string&>();
  for (size_t i = 0; i < kSectionTypes.size(); ++i)
    if (kSectionTypes[i] == name) return i;
  return std::unexpected(
      unknown_variant(name, std::vector<std::string_view>(kSectionTypes.begin(), kSectionTypes.end())));
}

}  // namespace

Decoded Codec<Section>::decode(const Json& j, Section& out) {
  if (j.is_object()) {
    auto tag = j.find("type");
    // An object without the tag is refused here, before its other keys are looked at.
    if (tag == j.end()) return missing_field("type");
    auto index = variant_index(*tag);
    if (!index) return index.error();
    // The tag is not one of the variant's fields: the record reader skips it like any unknown key.
    return decode_variant<0>(*index, j, out);
  }
  if (j.is_array()) {
    if (j.empty()) return std::string("invalid length 0, expected internally tagged enum Section");
    auto index = variant_index(j[0]);
    if (!index) return index.error();
    // Drops the tag so that the fields start at position 0: ["note", "Thanks"] selects index 5 and
    // decodes ["Thanks"] as a NoteSection.
    Json rest = Json::array();
    for (size_t i = 1; i < j.size(); ++i) rest.push_back(j[i]);
    return decode_variant<0>(*index, rest, out);
  }
  return invalid_type(j, "internally tagged enum Section");
}

Out Codec<Section>::encode(const Section& s) {
  Out o = Out::object();
  // The index of the held alternative picks the name, so kSectionTypes and the variant must keep
  // the same order; the fields are then copied in beside the tag.
  o["type"] = std::string(kSectionTypes[s.body.index()]);
  std::visit(
      [&](const auto& v) {
        Out fields = Codec<std::decay_t<decltype(v)>>::encode(v);
        for (auto it = fields.begin(); it != fields.end(); ++it) o[it.key()] = it.value();
      },
      s.body);
  return o;
}

}  // namespace qm::wire

namespace qm::pdf {

namespace {

template <class T>
std::expected<T, std::string> read_value(const wire::Json& value) {
  T out{};
  if (auto e = wire::decode(value, out)) return std::unexpected(std::move(*e));
  return out;
}

}  // namespace

// An absent key `model` for a command `print` gives "invalid args `model` for command `print`:
// command print missing required key model".
std::expected<DocumentModel, std::string> decode_document_model_arg(const wire::Json& args, std::string_view command,
                                                                    std::string_view key) {
  auto wrap = [&](std::string_view error) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(error);
  };
  // Stays null both when args is no object and when the key is absent, so the two get the same
  // text. A key present with a JSON null is found and goes to the reader instead.
  const wire::Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if (!value)
    return std::unexpected(
        wrap("command " + std::string(command) + " missing required key " + std::string(key)));
  auto model = document_model_from_value(*value);
  if (!model) return std::unexpected(wrap(model.error()));
  return model;
}

std::expected<DocumentModel, std::string> document_model_from_value(const wire::Json& value) {
  return read_value<DocumentModel>(value);
}
std::expected<Section, std::string> section_from_value(const wire::Json& value) { return read_value<Section>(value); }
std::expected<Issuer, std::string> issuer_from_value(const wire::Json& value) { return read_value<Issuer>(value); }
std::expected<Verification, std::string> verification_from_value(const wire::Json& value) {
  return read_value<Verification>(value);
}

}  // namespace qm::pdf
