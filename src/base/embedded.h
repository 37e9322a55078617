// Files compiled into the program: the user-interface files (brotli-compressed), the text
// resources (migrations, reference lists) and the binary resources made at build time (the fonts
// of the PDF documents), both kept as plain bytes.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::embedded {

struct EmbeddedFile {
  std::string_view path;       // "/index.html" for UI files, "migrations/0001_init.sql" for text files
  const unsigned char* data;   // stored bytes
  std::size_t stored_size;
  std::size_t size;            // size once decompressed
};

std::span<const EmbeddedFile> ui_files();
// "'sha256-…'" sources of the bundled scripts, for the content security policy.
std::span<const std::string_view> script_hashes();

struct ServedFile {
  std::string body;
  std::string content_type;
};
// The decompressed UI file at `path` ("/" means "/index.html"), or none.
std::optional<ServedFile> ui_file(std::string_view path);
std::string content_type_for(std::string_view path);

// A text resource by its path relative to the source root, or none.
std::optional<std::string_view> text_resource(std::string_view path);
// A binary resource made at build time ("fonts/SourceSans3-Regular.ttf"), or none.
std::optional<std::string_view> binary_resource(std::string_view path);
// Every text resource whose path starts with `prefix`, in path order.
std::vector<const EmbeddedFile*> text_resources_under(std::string_view prefix);

// The content security policy sent with every page: the configured policy with the script hashes.
std::string content_security_policy();

}  // namespace qm::embedded
