/*
 * Inflates zip entries with libzip and parses them as XML with expat, chunk by chunk. parse_entry
 * joins the two halves: stream hands each inflated chunk to feed, expat calls back into the static
 * functions, and these pass the event to the handler. A failed Status travels back through stop
 * and feed and ends the inflation. The inflated total builds up over the life of the archive, so
 * all its entries share one budget.
 */
#include "import/zip_xml.h"

#include <expat.h>
#include <zip.h>

#include <cstring>
#include <vector>

#include "import/workbook.h"

namespace qm::import {

namespace {

AppError broken(std::string text) { return AppError::io(std::move(text)); }

}  // namespace

Result<std::unique_ptr<ZipArchive>> ZipArchive::open(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    // The message is copied into a string before zip_error_fini releases the storage it may live
    // in.
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return fail(broken(text));
  }
  return std::unique_ptr<ZipArchive>(new ZipArchive(z));
}

ZipArchive::~ZipArchive() { zip_discard(zip_); }

long long ZipArchive::locate(std::string_view name) const {
  std::string n(name);
  // An exact match wins; case is ignored only when there is none. libzip needs a terminated
  // string, hence the copy of the view.
  zip_int64_t i = zip_name_locate(zip_, n.c_str(), 0);
  if (i < 0) i = zip_name_locate(zip_, n.c_str(), ZIP_FL_NOCASE);
  return i;
}

bool ZipArchive::has(std::string_view name) const { return locate(name) >= 0; }

Status ZipArchive::stream(std::string_view name, const std::function<Status(std::string_view)>& sink) {
  long long index = locate(name);
  if (index < 0) return fail(broken("no entry " + std::string(name)));
  zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!f) return fail(broken(zip_strerror(zip_)));
  std::vector<char> buf(1 << 16);
  uint64_t entry = 0;
  Status result;
  for (;;) {
    zip_int64_t got = zip_fread(f, buf.data(), buf.size());
    if (got < 0) {
      result = fail(broken(zip_file_strerror(f)));
      break;
    }
    if (got == 0) break;
    entry += static_cast<uint64_t>(got);
    total_ += static_cast<uint64_t>(got);
    // Checked after each chunk but before the sink sees it, so the overshoot is at most one 64 KiB
    // buffer. Streaming the same entry twice counts its bytes twice in total_.
    if (entry > kZipEntryInflateLimit || total_ > kZipTotalInflateLimit) {
      result = fail(workbook_too_large());
      break;
    }
    if (auto s = sink(std::string_view(buf.data(), static_cast<size_t>(got))); !s) {
      result = s;
      break;
    }
  }
  // The loop is left by break, not by return, so that the entry handle is closed on errors too.
  zip_fclose(f);
  return result;
}

Result<std::string> ZipArchive::read(std::string_view name) {
  std::string out;
  auto s = stream(name, [&](std::string_view chunk) -> Status {
    out.append(chunk);
    return {};
  });
  if (!s) return fail(s.error());
  return out;
}

// ---- XML -------------------------------------------------------------------------------------

constexpr char kSeparator = '|';

std::string_view xml_local(const char* name) {
  std::string_view n(name);
  // The last separator counts, because a namespace may contain '|' but an XML name cannot:
  // "urn:a|b|row" gives "row".
  auto p = n.rfind(kSeparator);
  return p == std::string_view::npos ? n : n.substr(p + 1);
}

std::string_view xml_namespace(const char* name) {
  std::string_view n(name);
  auto p = n.rfind(kSeparator);
  return p == std::string_view::npos ? std::string_view{} : n.substr(0, p);
}

// The result points into expat's own attribute list, so a handler must copy it to keep it after
// start returns.
const char* XmlAttributes::local(std::string_view want) const {
  for (const char** a = list; a && *a; a += 2)
    if (xml_local(a[0]) == want) return a[1];
  return nullptr;
}

const char* XmlAttributes::qualified(std::string_view ns, std::string_view want) const {
  for (const char** a = list; a && *a; a += 2)
    if (xml_local(a[0]) == want && xml_namespace(a[0]) == ns) return a[1];
  return nullptr;
}

XmlStream::XmlStream(XmlHandler& handler) : handler_(handler), parser_(XML_ParserCreateNS(nullptr, kSeparator)) {
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &XmlStream::on_start, &XmlStream::on_end);
  XML_SetCharacterDataHandler(parser_, &XmlStream::on_text);
  XML_SetStartDoctypeDeclHandler(parser_, &XmlStream::on_doctype);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() { XML_ParserFree(parser_); }

void XmlStream::stop(AppError e) {
  // The first error is kept: expat may still deliver an event after XML_StopParser, such as the
  // end of an empty element, and that handler may fail as well.
  if (!error_) error_ = std::move(e);
  XML_StopParser(parser_, XML_FALSE);
}

void XmlStream::finish() {
  // The flag lets feed tell this stop from a failure, since XML_Parse reports an error status for
  // both.
  finished_ = true;
  XML_StopParser(parser_, XML_FALSE);
}

void XmlStream::on_start(void* p, const char* name, const char** attrs) {
  auto* self = static_cast<XmlStream*>(p);
  self->since_event_ = 0;
  if (auto s = self->handler_.start(name, XmlAttributes{attrs}); !s) self->stop(s.error());
}

void XmlStream::on_end(void* p, const char* name) {
  auto* self = static_cast<XmlStream*>(p);
  self->since_event_ = 0;
  if (auto s = self->handler_.end(name); !s) self->stop(s.error());
}

void XmlStream::on_text(void* p, const char* s, int len) {
  auto* self = static_cast<XmlStream*>(p);
  self->since_event_ = 0;
  if (auto r = self->handler_.text(std::string_view(s, static_cast<size_t>(len))); !r) self->stop(r.error());
}

void XmlStream::on_doctype(void* p, const char*, const char*, const char*, int) {
  static_cast<XmlStream*>(p)->stop(broken("document type declarations are refused"));
}

Status XmlStream::feed(std::string_view chunk, bool last) {
  if (finished_) return {};
  if (error_) return fail(*error_);
  // Chunks never exceed the inflate buffer, far below INT_MAX.
  since_event_ += chunk.size();
  XML_Status st = XML_Parse(parser_, chunk.data(), static_cast<int>(chunk.size()), last ? XML_TRUE : XML_FALSE);
  // A handler's own error comes before expat's status, which would only say that parsing was
  // aborted.
  if (error_) return fail(*error_);
  // One comment, tag or attribute value of many megabytes: the parser would hold it whole.
  if (since_event_ > kXmlTokenLimit) return fail(broken("XML token over the limit"));
  if (finished_) return {};
  if (st != XML_STATUS_OK) return fail(broken(XML_ErrorString(XML_GetErrorCode(parser_))));
  return {};
}

Status parse_entry(ZipArchive& zip, std::string_view name, XmlHandler& handler) {
  XmlStream xml(handler);
  // After finish the remaining chunks are still inflated, just not parsed, so read errors and size
  // limits still apply to the rest of the entry.
  auto s = zip.stream(name, [&](std::string_view chunk) -> Status {
    if (xml.finished()) return {};
    return xml.feed(chunk, false);
  });
  if (!s) return s;
  // The empty last chunk makes expat report a document that was cut short.
  return xml.feed({}, true);
}

}  // namespace qm::import
