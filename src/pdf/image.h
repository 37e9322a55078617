// The branding images of a PDF document (logo, signature, stamp): PNG and JPEG files turned into
// the data of image objects.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::pdf {

struct PdfImage {
  std::string data;                // image stream: zlib-compressed 8-bit RGB (PNG) or the JPEG file itself
  std::optional<std::string> mask; // zlib-compressed 8-bit alpha, one byte per pixel (PNG only)
  std::string color_space;         // "DeviceRGB" or "DeviceGray"
  std::string filter;              // "FlateDecode" or "DCTDecode"
  uint32_t width = 0;
  uint32_t height = 0;
};

// Largest decoded PNG accepted, in bytes of 8-bit samples.
inline constexpr uint64_t kMaxDecodedImageBytes = 67'108'864;

// The image held by `bytes`, or none when they are no PNG or JPEG it accepts. Never an error.
std::optional<PdfImage> load_pdf_image(std::string_view bytes);

// `bytes` as a zlib stream (level 6, 32 KiB window).
std::string deflate_bytes(std::string_view bytes);

}  // namespace qm::pdf
