// The members of the wire records declared in import_files.h.
#include "wire/records/import_files.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Tells the wire layer which JSON key belongs to which struct member for files read in and for the
// template model sent to be written. Each list is built on the first call and lives until the
// program ends, so the returned reference stays valid. Read results use only out entries; template
// records use req, def and opt, and nest down from the model to its columns.
const std::vector<Field<ReadImportFileResult>>& Record<ReadImportFileResult>::fields() {
  using R = ReadImportFileResult;
  static const std::vector<Field<R>> f = {out("text", &R::text), out("encoding", &R::encoding), out("bytes", &R::bytes)};
  return f;
}

// The flags in numeric are lists of lists of booleans, so their inner lists go through the codec
// for std::vector<bool> in import_files.h.
const std::vector<Field<WorkbookSheet>>& Record<WorkbookSheet>::fields() {
  using R = WorkbookSheet;
  static const std::vector<Field<R>> f = {out("name", &R::name), out("headers", &R::headers), out("rows", &R::rows),
                                          out("lines", &R::lines), out("numeric", &R::numeric)};
  return f;
}

const std::vector<Field<ReadImportWorkbookResult>>& Record<ReadImportWorkbookResult>::fields() {
  using R = ReadImportWorkbookResult;
  static const std::vector<Field<R>> f = {out("sheets", &R::sheets), out("bytes", &R::bytes)};
  return f;
}

// An unknown kind is not refused by this list: it arrives as plain text and counts as "text".
const std::vector<Field<TemplateColumn>>& Record<TemplateColumn>::fields() {
  using R = TemplateColumn;
  static const std::vector<Field<R>> f = {req("header", &R::header), req("kind", &R::kind),
                                          def("required", &R::required, false), opt("width", &R::width),
                                          opt("list", &R::list)};
  return f;
}

const std::vector<Field<TemplateData>>& Record<TemplateData>::fields() {
  using R = TemplateData;
  static const std::vector<Field<R>> f = {req("name", &R::name), req("columns", &R::columns)};
  return f;
}

const std::vector<Field<TemplateTable>>& Record<TemplateTable>::fields() {
  using R = TemplateTable;
  static const std::vector<Field<R>> f = {req("name", &R::name), req("headers", &R::headers), req("rows", &R::rows)};
  return f;
}

// The instructions and the example share the TemplateTable form, while data carries typed columns
// and no rows.
const std::vector<Field<ImportTemplateModel>>& Record<ImportTemplateModel>::fields() {
  using R = ImportTemplateModel;
  static const std::vector<Field<R>> f = {req("data", &R::data), req("instructions", &R::instructions),
                                          req("example", &R::example), opt("dateFormat", &R::date_format),
                                          opt("listsName", &R::lists_name)};
  return f;
}

}  // namespace qm::wire
