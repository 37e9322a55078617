/*
 * Decodes the arguments of the import file commands and hands them to the text, workbook and
 * template functions, whose results `answer` turns into the reply; an absent required argument
 * ends a command before its file function is called.
 */
#include "commands/import.h"

#include "import/template_writer.h"
#include "import/text_file.h"
#include "import/workbook.h"

namespace qm::commands {

Answer cmd_read_import_file(const Call& call) {
  QM_TRY(path, call.required<std::string>("path"));
  return answer(read_import_file(path));
}

Answer cmd_read_import_workbook(const Call& call) {
  QM_TRY(path, call.required<std::string>("path"));
  return answer(read_import_workbook(path));
}

Answer cmd_write_import_template(const Call& call) {
  QM_TRY(path, call.required<std::string>("path"));
  QM_TRY(model, call.required<ImportTemplateModel>("model"));
  return answer(write_import_template(path, model));
}

}  // namespace qm::commands
