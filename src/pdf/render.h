// Rendering a document model to the bytes of a PDF 1.4 file: a pure computation that reads and
// writes no file and keeps nothing between calls.
#pragma once
#include <expected>
#include <optional>
#include <string>

#include "pdf/model.h"

namespace qm::pdf {

// The raw contents of the organization's image files that a document may show; absent means none.
struct DocumentImages {
  std::optional<std::string> logo;
  std::optional<std::string> signature;
  std::optional<std::string> stamp;
};

inline constexpr std::string_view kProducer = "Quillmere 2.1.0";

// The PDF file, or "font parse: …" when a built-in font cannot be read (callers add their code).
// An image that is no accepted PNG or JPEG is left out without a word.
std::expected<std::string, std::string> render_pdf(const DocumentModel& model, const DocumentImages& images = {});

}  // namespace qm::pdf
