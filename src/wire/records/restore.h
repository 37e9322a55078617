// One copy of the database as reported to the interface.
#pragma once
#include <cstdint>
#include <string>

#include "wire/wire.h"

namespace qm {

struct BackupFile {
  std::string path;
  std::string sha256;
  uint64_t bytes = 0;
  bool encrypted = false;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<BackupFile> {
  static constexpr std::string_view name = "BackupFile";
  static const std::vector<Field<BackupFile>>& fields() {
    using R = BackupFile;
    static const std::vector<Field<R>> f = {
        out("path", &R::path),
        out("sha256", &R::sha256),
        out("bytes", &R::bytes),
        out("encrypted", &R::encrypted),
    };
    return f;
  }
};

}  // namespace qm::wire
