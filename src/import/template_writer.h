// The xlsx import template: a data sheet with typed columns and drop-down lists, an instructions
// sheet, an example sheet and a hidden sheet holding the lists, laid out from a model that the
// user interface composes.
#pragma once
#include <cstdint>
#include <string>

#include "base/error.h"
#include "wire/records/import_files.h"

namespace qm {

// Column letters of a zero-based column index: A to Z, then AA, AB and so on.
std::string column_letters(uint32_t col);

// The source formula of a drop-down list: the lists sheet name quoted (each "'" doubled) and the
// absolute range of its first `count` rows in column `col`.
std::string list_source_formula(const std::string& lists_sheet, uint32_t col, size_t count);

// Writes the template to `path` and answers the size of the file written.
// "TEMPLATE_TARGET_EXTENSION" unless the extension is xlsx in any letter case;
// the refusals of the one writer of files at a user's path ("PATH_NOT_ABSOLUTE", "TARGET_NOT_FILE",
// "TARGET_PROTECTED"); "IMPORT_TEMPLATE_WRITE_FAILED" when the workbook cannot be laid out or
// saved; an I/O error when
// the parent folder cannot be created or the file's size cannot be read.
Result<int64_t> write_import_template(const std::string& path, const ImportTemplateModel& model);

}  // namespace qm
