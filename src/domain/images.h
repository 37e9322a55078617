// The organization's three images (logo, signature, stamp): checked, copied into the data
// folder's "branding" folder under a name of their own, recorded in the organization row, and
// read back for a preview.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "domain/organization.h"
#include "wire/records/organization.h"

namespace qm {

// Largest image accepted, and largest copy read back for a preview.
inline constexpr uint64_t kMaxOrganizationImageBytes = 2'097'152;

// The column holding the stored path of a kind ("logo", "signature", "stamp", exactly):
// IMAGE_KIND_UNKNOWN for any other text.
Result<std::string_view> image_column_for_kind(std::string_view kind);
// The stored path of a kind, or none (also for an unknown kind).
std::optional<std::string> stored_image_path(const Organization& org, std::string_view kind);
// True when both paths are present and equal component by component.
bool same_path(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b);

// The extension of a copy of these bytes, "png" or "jpg", chosen from the content: more than
// 2 MiB gives LOGO_TOO_LARGE (tested first), neither signature nor a decodable image LOGO_FORMAT.
Result<std::string> image_extension(std::string_view bytes);

// Stores a copy of the image at `source` (none: removes the kind's image), records it with its
// audit event in one transaction of its own, then deletes the previous copy. A failed
// transaction leaves the row and the previous copy as they were and no new copy behind; only a
// previous copy whose real path lies directly in "<data>/branding", of at most 2 MiB and with an
// image signature, is ever deleted. Answers the organization as stored afterwards.
Result<Organization> set_organization_image(sqlite3* db, const std::filesystem::path& data_dir, std::string_view kind,
                                            const std::optional<std::string>& source);

// The kind's copy for a preview, or none when there is no organization, no stored path, no file
// inside "<data>/branding", more than 2 MiB, or neither a PNG nor a JPEG signature.
Result<std::optional<ImagePreview>> read_organization_image(sqlite3* db, const std::filesystem::path& data_dir,
                                                            std::string_view kind);

}  // namespace qm
