#include "domain/images.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "base/clock.h"
#include "base/text.h"
#include "domain/common.h"
#include "pdf/branding.h"
#include "pdf/image.h"
#include "storage/records.h"
#include "storage/query.h"
#include "storage/sqlite.h"
#include "storage/user_files.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool has_png_signature(std::string_view b) { return b.size() >= 4 && b.substr(0, 4) == "\x89PNG"; }
bool has_jpeg_signature(std::string_view b) { return b.size() >= 2 && b.substr(0, 2) == "\xFF\xD8"; }

// Writes the whole file beside its final name and moves it into place, so that the name never
// holds half an image.
Status write_whole(const fs::path& target, std::string_view bytes) {
  fs::path part = target;
  part += ".part";
  {
    FilePtr f(std::fopen(part.c_str(), "wb"), &std::fclose);
    if (!f) return fail(AppError::io(std::strerror(errno)));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    int err = errno;
    if (std::fclose(f.release()) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return fail(AppError::io(std::strerror(err ? err : EIO)));
    }
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return fail(AppError::io(ec.message()));
  }
  return {};
}

// The copy just written, and the file that stood under its name before (two copies of one kind
// and format within the same second share a name), set aside until the row is saved: a failed
// save puts it back, a successful one lets it go.
struct WrittenCopy {
  fs::path path;
  std::optional<fs::path> set_aside;

  void undo() const {
    std::error_code ignored;
    fs::remove(path, ignored);
    if (set_aside) fs::rename(*set_aside, path, ignored);
  }
  void keep() const {
    std::error_code ignored;
    if (set_aside) fs::remove(*set_aside, ignored);
  }
};

Result<WrittenCopy> write_copy(const fs::path& branding, const std::string& name, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(branding, ec);
  if (ec) return fail(AppError::io(ec.message()));
  WrittenCopy copy{branding / name, std::nullopt};
  if (fs::exists(fs::symlink_status(copy.path, ec))) {
    fs::path aside = copy.path;
    aside += ".previous";
    fs::rename(copy.path, aside, ec);
    if (ec) return fail(AppError::io(ec.message()));
    copy.set_aside = aside;
  }
  if (auto w = write_whole(copy.path, bytes); !w) {
    copy.undo();
    return fail(w.error());
  }
  return copy;
}

// A copy this program could have made: its real path inside the branding folder, at most 2 MiB,
// with a PNG or JPEG signature. Stored paths can come from a backup or an import, so nothing
// else is ever shown or deleted.
struct OwnCopy {
  fs::path path;
  std::string bytes;
};
std::optional<OwnCopy> own_copy(const fs::path& data_dir, const std::string& stored) {
  auto path = pdf::resolve_branding_path(data_dir, stored);
  if (!path) return std::nullopt;
  auto opened = OpenedUserFile::open_own(*path);
  if (!opened) return std::nullopt;
  auto bytes = opened->read_up_to(kMaxOrganizationImageBytes + 1);
  if (!bytes || bytes->size() > kMaxOrganizationImageBytes) return std::nullopt;
  if (!has_png_signature(*bytes) && !has_jpeg_signature(*bytes)) return std::nullopt;
  return OwnCopy{std::move(*path), std::move(*bytes)};
}

// Deletes the previous copy of a kind, only when it is one of ours lying directly in the
// branding folder and not the file just written; a failed deletion is ignored.
void delete_previous_copy(const fs::path& data_dir, const std::string& stored, const std::optional<fs::path>& kept) {
  auto copy = own_copy(data_dir, stored);
  if (!copy) return;
  std::error_code ec;
  fs::path branding = fs::canonical(data_dir / "branding", ec);
  if (ec || !same_path(copy->path.parent_path(), branding)) return;
  if (kept && fs::equivalent(copy->path, *kept, ec)) return;
  fs::remove(copy->path, ec);
}

}  // namespace

Result<std::string_view> image_column_for_kind(std::string_view kind) {
  if (kind == "logo") return std::string_view("logo_path");
  if (kind == "signature") return std::string_view("signature_path");
  if (kind == "stamp") return std::string_view("stamp_path");
  return fail(invariant("IMAGE_KIND_UNKNOWN"));
}

std::optional<std::string> stored_image_path(const Organization& org, std::string_view kind) {
  if (kind == "logo") return org.logo_path;
  if (kind == "signature") return org.signature_path;
  if (kind == "stamp") return org.stamp_path;
  return std::nullopt;
}

bool same_path(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (!a || !b) return false;
  return std::equal(a->begin(), a->end(), b->begin(), b->end());
}

Result<std::string> image_extension(std::string_view bytes) {
  if (bytes.size() > kMaxOrganizationImageBytes) return fail(invariant("LOGO_TOO_LARGE"));
  std::string ext;
  if (has_png_signature(bytes)) ext = "png";
  else if (has_jpeg_signature(bytes)) ext = "jpg";
  else return fail(invariant("LOGO_FORMAT"));
  if (!pdf::load_pdf_image(bytes)) return fail(invariant("LOGO_FORMAT"));
  return ext;
}

Result<Organization> set_organization_image(sqlite3* db, const fs::path& data_dir, std::string_view kind,
                                            const std::optional<std::string>& source) {
  auto column = image_column_for_kind(kind);
  if (!column) return fail(column.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  const fs::path branding = data_dir / "branding";

  std::optional<std::string> new_path;
  std::optional<WrittenCopy> copy;
  if (source) {
    // Opened without blocking and only when it is a regular file: a FIFO or a device never holds
    // the thread that runs the commands.
    auto opened = OpenedUserFile::open(fs::path(*source));
    if (!opened) return fail(opened.error());
    auto bytes = opened->read_up_to(kMaxOrganizationImageBytes + 1);
    if (!bytes) return fail(bytes.error());
    auto ext = image_extension(*bytes);
    if (!ext) return fail(ext.error());
    std::string name = std::string(kind) + "-" + compact_timestamp_now() + "." + *ext;
    auto written = write_copy(branding, name, *bytes);
    if (!written) return fail(written.error());
    copy = std::move(*written);
    new_path = "branding/" + name;
  }

  // The row and its audit event together; the new copy goes again if either fails.
  auto saved = [&]() -> Status {
    auto tx = sql::Transaction::begin(db);
    if (!tx) return fail(tx.error());
    if (auto r =
            sql::exec(db, "UPDATE organizations SET " + std::string(*column) + " = ?1, updated_at = ?2 WHERE id = ?3",
                      new_path, now_timestamp(), org->id);
        !r)
      return fail(r.error());
    nlohmann::json details = {{"kind", std::string(kind)}, {"path", json_or_null(new_path)}};
    if (auto r = insert_audit_event(db, "organization", org->id, new_path ? "image_set" : "image_removed", details); !r)
      return fail(r.error());
    return tx->commit();
  }();
  if (!saved) {
    if (copy) copy->undo();
    return fail(saved.error());
  }
  if (copy) copy->keep();

  const auto previous = stored_image_path(*org, kind);
  if (previous && previous != new_path)
    delete_previous_copy(data_dir, *previous, copy ? std::optional<fs::path>(copy->path) : std::nullopt);
  return require_organization(db);
}

Result<std::optional<ImagePreview>> read_organization_image(sqlite3* db, const fs::path& data_dir,
                                                            std::string_view kind) {
  if (auto column = image_column_for_kind(kind); !column) return fail(column.error());
  auto org = load_organization(db);
  if (!org) return fail(org.error());
  if (!*org) return std::optional<ImagePreview>{};
  auto stored = stored_image_path(**org, kind);
  if (!stored) return std::optional<ImagePreview>{};
  auto copy = own_copy(data_dir, *stored);
  if (!copy) return std::optional<ImagePreview>{};
  const char* mime = has_png_signature(copy->bytes) ? "image/png" : "image/jpeg";
  return std::optional<ImagePreview>(ImagePreview{mime, base64_encode(copy->bytes)});
}

}  // namespace qm
