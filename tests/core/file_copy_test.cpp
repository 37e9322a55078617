// The byte copy behind the encryption changes' safety copies.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "storage/files.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CopyIntoEmptyFile, CopiesEveryByte) {
  std::string tmpl = (fs::temp_directory_path() / "qm-copy-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  // Empty, one byte, and more than the readers' one-mebibyte chunk with bytes of every value.
  std::string large;
  for (size_t i = 0; i < (size_t{1} << 20) + 4099; ++i) large.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  const std::string cases[] = {"", "x", large};
  int n = 0;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    const fs::path from = dir / ("from" + std::to_string(n));
    const fs::path to = dir / ("to" + std::to_string(n++));
    std::ofstream(from, std::ios::binary) << bytes;
    ASSERT_TRUE(create_private_empty_file(to));
    ASSERT_TRUE(copy_into_empty_file(from, to));
    EXPECT_EQ(read_bytes(to), bytes);
    EXPECT_EQ(fs::status(to).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  // A missing source is an error, and leaves the target as it was.
  const fs::path target = dir / "target";
  ASSERT_TRUE(create_private_empty_file(target));
  auto missing = copy_into_empty_file(dir / "missing", target);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AppError::Kind::Io);
  EXPECT_EQ(fs::file_size(target), 0u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
