/*
 * Looks up files in tables linked into the program and builds the content security policy from the
 * configured text and the script hashes. User-interface files are decompressed into a new string
 * at each request and paired with a content type chosen from the path's ending. Text and binary
 * resources are handed out as views of the stored bytes, without a copy.
 */
#include "base/embedded.h"

#include <brotli/decode.h>

#include "base/config.h"

namespace qm::embedded {
namespace gen {
// The arrays are declared without a length, so each needs its count to be walked; the two must
// agree.
extern const EmbeddedFile ui_table[];
extern const std::size_t ui_count;
extern const std::string_view script_hash_table[];
extern const std::size_t script_hash_count;
extern const EmbeddedFile text_table[];
extern const std::size_t text_count;
extern const EmbeddedFile binary_table[];
extern const std::size_t binary_count;
}  // namespace gen

std::span<const EmbeddedFile> ui_files() { return {gen::ui_table, gen::ui_count}; }
std::span<const std::string_view> script_hashes() { return {gen::script_hash_table, gen::script_hash_count}; }

// The comparison is case-sensitive, so ".PNG" gets the general binary type at the end.
std::string content_type_for(std::string_view path) {
  auto ends = [&](std::string_view s) { return path.size() >= s.size() && path.substr(path.size() - s.size()) == s; };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".woff")) return "font/woff";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".json")) return "application/json";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::optional<ServedFile> ui_file(std::string_view path) {
  // The path is replaced before the search, so the content type also follows "/index.html".
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& f : ui_files()) {
    if (f.path != path) continue;
    std::string body(f.size, '\0');
    // Holds the room in the buffer on entry to the decoder and the bytes written on return, hence
    // the resize afterwards.
    size_t out_size = f.size;
    // An empty file skips the decoder and is served with an empty body; a failed decompression
    // looks to the caller like a missing file.
    if (f.size > 0 &&
        BrotliDecoderDecompress(f.stored_size, f.data, &out_size, reinterpret_cast<uint8_t*>(body.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS)
      return std::nullopt;
    body.resize(out_size);
    return ServedFile{std::move(body), content_type_for(path)};
  }
  return std::nullopt;
}

// The view points into the table, so it stays valid for the whole run and is not zero-terminated
// by contract.
std::optional<std::string_view> text_resource(std::string_view path) {
  for (std::size_t i = 0; i < gen::text_count; ++i)
    if (gen::text_table[i].path == path)
      return std::string_view(reinterpret_cast<const char*>(gen::text_table[i].data), gen::text_table[i].size);
  return std::nullopt;
}

std::optional<std::string_view> binary_resource(std::string_view path) {
  for (std::size_t i = 0; i < gen::binary_count; ++i)
    if (gen::binary_table[i].path == path)
      return std::string_view(reinterpret_cast<const char*>(gen::binary_table[i].data), gen::binary_table[i].size);
  return std::nullopt;
}

// Nothing is sorted here: the result keeps the order of the table, and the path order depends on
// it.
std::vector<const EmbeddedFile*> text_resources_under(std::string_view prefix) {
  std::vector<const EmbeddedFile*> out;
  for (std::size_t i = 0; i < gen::text_count; ++i)
    if (gen::text_table[i].path.starts_with(prefix)) out.push_back(&gen::text_table[i]);
  return out;
}

std::string content_security_policy() {
  // The configuration and the script hashes are fixed when the program is built.
  static const std::string policy = [] {
    std::string csp(config::kContentSecurityPolicy);
    // Without hashes no script-src is added, and browsers fall back to default-src 'self' for
    // scripts.
    if (!script_hashes().empty()) {
      csp += "; script-src 'self'";
      for (auto h : script_hashes()) {
        csp += ' ';
        csp += h;
      }
    }
    return csp;
  }();
  return policy;
}

}  // namespace qm::embedded
