// The two layers under the zipped workbook readers: an archive whose entries are looked up by
// name and inflated under limits, and a streaming XML parser that refuses document types.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

struct zip;
typedef struct XML_ParserStruct* XML_Parser;

namespace qm::import {

// A zip archive opened read-only. Entry names are only looked up in its directory.
class ZipArchive {
 public:
  static Result<std::unique_ptr<ZipArchive>> open(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool has(std::string_view name) const;
  // Inflates the entry and hands its bytes to `sink` chunk by chunk; fails when the entry is
  // missing, damaged or encrypted, or inflates past the limit of one entry or of the archive.
  Status stream(std::string_view name, const std::function<Status(std::string_view)>& sink);
  Result<std::string> read(std::string_view name);

  uint64_t inflated() const { return total_; }

 private:
  explicit ZipArchive(struct zip* z) : zip_(z) {}
  long long locate(std::string_view name) const;
  struct zip* zip_;
  uint64_t total_ = 0;
};

// One XML attribute list as expat gives it: name, value, name, value, ..., null.
struct XmlAttributes {
  const char** list;
  // The value of the attribute whose local name (after the namespace) is `local`, or null.
  const char* local(std::string_view local) const;
  // The value of the attribute with this namespace and local name, or null.
  const char* qualified(std::string_view ns, std::string_view local) const;
};

// Element names arrive as "namespace|local" (or "local" without a namespace).
std::string_view xml_local(const char* name);
std::string_view xml_namespace(const char* name);

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual Status start(const char* name, XmlAttributes attrs) = 0;
  virtual Status end(const char* name) = 0;
  virtual Status text(std::string_view) { return {}; }
};

// A namespace-aware streaming parse. A document type declaration (and with it every entity
// declaration) is refused; so is anything that is not well-formed XML.
class XmlStream {
 public:
  explicit XmlStream(XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  Status feed(std::string_view chunk, bool last);
  // Stops the parse from inside a handler: the parse ends without error.
  void finish();
  bool finished() const { return finished_; }

 private:
  static void on_start(void* self, const char* name, const char** attrs);
  static void on_end(void* self, const char* name);
  static void on_text(void* self, const char* s, int len);
  static void on_doctype(void* self, const char*, const char*, const char*, int);
  void stop(AppError e);

  XmlHandler& handler_;
  XML_Parser parser_;
  std::optional<AppError> error_;
  bool finished_ = false;
  uint64_t since_event_ = 0;  // bytes fed since the last element or text event
};

// Parses one archive entry with `handler`.
Status parse_entry(ZipArchive& zip, std::string_view name, XmlHandler& handler);

}  // namespace qm::import
