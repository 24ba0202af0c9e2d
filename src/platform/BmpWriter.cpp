#include "platform/BmpWriter.h"

#include <algorithm>
#include <cstdio>

#include "platform/ReplacingFile.h"

namespace platform {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The two headers, kBmpHeaderBytes in all.
std::vector<std::uint8_t> BmpHeaders(const RgbImage& image) {
  const std::uint32_t width = static_cast<std::uint32_t>(image.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(image.Height());
  const std::uint32_t imageBytes = BmpRowBytes(image.Width()) * height;
  std::vector<std::uint8_t> out;
  out.reserve(kBmpHeaderBytes);
  // File header.
  out.push_back('B');
  out.push_back('M');
  Put32(out, kBmpHeaderBytes + imageBytes);
  Put32(out, 0);  // reserved
  Put32(out, kBmpHeaderBytes);
  // Information header; a positive height stores the bottom row first.
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);   // planes
  Put16(out, 24);  // bits per pixel
  Put32(out, 0);   // no compression
  Put32(out, imageBytes);
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolutions and colour counts
  return out;
}

// Image row y as stored: blue, green, red per pixel; the padding bytes up
// to BmpRowBytes are left as they are in `to` (zero).
void StoreBmpRow(const RgbImage& image, int y, std::uint8_t* to) {
  const Color* source =
      image.Pixels().data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width());
  for (int x = 0; x < image.Width(); ++x, to += 3) {
    to[0] = source[x].blue;
    to[1] = source[x].green;
    to[2] = source[x].red;
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const RgbImage& image) {
  const std::uint32_t rowBytes = BmpRowBytes(image.Width());
  std::vector<std::uint8_t> out = BmpHeaders(image);
  out.resize(kBmpHeaderBytes + rowBytes * static_cast<std::uint32_t>(image.Height()), 0);
  std::uint8_t* row = out.data() + kBmpHeaderBytes;
  for (int y = image.Height() - 1; y >= 0; --y, row += rowBytes) StoreBmpRow(image, y, row);
  return out;
}

// The rows go out through a small buffer used over and over: a screenshot's
// whole file held in fresh memory cost more in page faults than its encoding.
bool WriteBmp24(const std::string& path, const RgbImage& image) {
  ReplacingFile out(path);
  std::FILE* file = out.Stream();
  if (file == nullptr) return false;
  const std::vector<std::uint8_t> headers = BmpHeaders(image);
  bool written = std::fwrite(headers.data(), 1, headers.size(), file) == headers.size();
  const std::size_t rowBytes = BmpRowBytes(image.Width());
  constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
  const int rowsPerChunk =
      static_cast<int>(std::max<std::size_t>(1, kBufferBytes / std::max<std::size_t>(rowBytes, 1)));
  std::vector<std::uint8_t> chunk(rowBytes * static_cast<std::size_t>(rowsPerChunk), 0);
  for (int y = image.Height() - 1; written && y >= 0;) {
    std::size_t used = 0;
    for (int r = 0; r < rowsPerChunk && y >= 0; ++r, --y, used += rowBytes)
      StoreBmpRow(image, y, chunk.data() + used);
    written = std::fwrite(chunk.data(), 1, used, file) == used;
  }
  return written && out.Commit();
}

}  // namespace platform
