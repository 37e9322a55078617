#include "pdf/image.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace qm::pdf {

std::string deflate_bytes(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                     static_cast<uLong>(bytes.size()), 6);
  if (rc != Z_OK) return {};  // only on exhausted memory: compressBound always suffices
  out.resize(size);
  return out;
}

namespace {

// Releases what the simplified reader holds, whatever way the reading ends.
struct PngReader {
  png_image image{};
  PngReader() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngReader() { png_image_free(&image); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

// The simplified reading interface of libpng: its errors come back as return values, so no jump
// of the library's error handling ever crosses this code.
std::optional<PdfImage> load_png(std::string_view bytes) {
  PngReader reader;
  png_image& image = reader.image;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Palettes expand to RGB, transparency chunks to alpha, small grey samples to 8 bits, 16-bit
  // samples reduce to 8 bits (taken as they are, without a gamma conversion).
  png_uint_32 format = image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA);
  image.format = format;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  const bool color = format & PNG_FORMAT_FLAG_COLOR;
  const bool alpha = format & PNG_FORMAT_FLAG_ALPHA;
  const uint64_t channels = (color ? 3 : 1) + (alpha ? 1 : 0);
  const uint64_t width = image.width, height = image.height;
  if (width == 0 || height == 0) return std::nullopt;
  // Refused from the header alone, before anything of its size is allocated.
  if (width * height > kMaxDecodedImageBytes / channels) return std::nullopt;
  std::string decoded(static_cast<size_t>(width * height * channels), '\0');
  if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) return std::nullopt;

  const size_t pixels = static_cast<size_t>(width * height);
  std::string rgb;
  std::string alphas;
  if (color && !alpha) {
    rgb = std::move(decoded);
  } else {
    rgb.resize(pixels * 3);
    if (alpha) alphas.resize(pixels);
    const char* in = decoded.data();
    char* out = rgb.data();
    for (size_t i = 0; i < pixels; ++i) {
      if (color) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        in += 3;
      } else {
        out[0] = out[1] = out[2] = in[0];
        in += 1;
      }
      out += 3;
      if (alpha) alphas[i] = *in++;
    }
  }
  PdfImage img;
  img.color_space = "DeviceRGB";
  img.filter = "FlateDecode";
  img.width = static_cast<uint32_t>(width);
  img.height = static_cast<uint32_t>(height);
  img.data = deflate_bytes(rgb);
  if (alpha && alphas.find_first_not_of('\xff') != std::string::npos) img.mask = deflate_bytes(alphas);
  return img;
}

unsigned at(std::string_view b, size_t i) { return static_cast<unsigned char>(b[i]); }
unsigned be16(std::string_view b, size_t i) { return at(b, i) << 8 | at(b, i + 1); }

// Walks the markers of a JPEG file to its frame header; the file itself becomes the stream.
std::optional<PdfImage> load_jpeg(std::string_view bytes) {
  const size_t n = bytes.size();
  if (n < 6) return std::nullopt;
  size_t p = 2;
  while (p + 4 <= n) {
    if (at(bytes, p) != 0xFF) return std::nullopt;
    unsigned marker = at(bytes, p + 1);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      p += 2;
      continue;
    }
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      if (p + 9 >= n) return std::nullopt;
      PdfImage img;
      img.height = be16(bytes, p + 5);
      img.width = be16(bytes, p + 7);
      // A frame that leaves its size to a later marker has no size to place the image by.
      if (img.width == 0 || img.height == 0) return std::nullopt;
      unsigned components = at(bytes, p + 9);
      if (components == 1) img.color_space = "DeviceGray";
      else if (components == 3) img.color_space = "DeviceRGB";
      else return std::nullopt;
      img.filter = "DCTDecode";
      img.data = std::string(bytes);
      return img;
    }
    p += 2 + be16(bytes, p + 2);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PdfImage> load_pdf_image(std::string_view bytes) {
  if (bytes.size() >= 4 && at(bytes, 0) == 0x89 && at(bytes, 1) == 0x50 && at(bytes, 2) == 0x4E &&
      at(bytes, 3) == 0x47)
    return load_png(bytes);
  if (bytes.size() >= 2 && at(bytes, 0) == 0xFF && at(bytes, 1) == 0xD8) return load_jpeg(bytes);
  return std::nullopt;
}

}  // namespace qm::pdf
