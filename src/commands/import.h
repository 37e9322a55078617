// The command bodies of the import files: reading a text file, reading a workbook and writing the
// xlsx template. None of them uses the database or takes a lock.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_read_import_file(const Call& call);
Answer cmd_read_import_workbook(const Call& call);
Answer cmd_write_import_template(const Call& call);

}  // namespace qm::commands
