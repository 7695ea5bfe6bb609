// 8-bit RGB images and their PNG encoding (libpng).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "error.h"

namespace tin {

struct Rgb {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Row-major from the top, three bytes per pixel.
class RgbImage {
 public:
  RgbImage() = default;
  // Throws tin::Error when a side is not positive or the image would pass
  // c_maxPixels.
  RgbImage(int width, int height, Rgb fill = {255, 255, 255});

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  Rgb Get(int x, int y) const {
    const std::uint8_t* p = &m_pixels[Offset(x, y)];
    return {p[0], p[1], p[2]};
  }
  void Set(int x, int y, Rgb c) {
    std::uint8_t* p = &m_pixels[Offset(x, y)];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // Mixes c into the pixel with weight alpha in [0, 1]; off-image is ignored.
  void Blend(int x, int y, Rgb c, double alpha);
  const std::uint8_t* Row(int y) const { return &m_pixels[Offset(0, y)]; }
  std::uint8_t* Row(int y) { return &m_pixels[Offset(0, y)]; }

  // 16384 × 16384: far beyond any picture of a TIN, small enough to allocate.
  static constexpr std::int64_t c_maxPixels = std::int64_t{1} << 28;

 private:
  std::size_t Offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
            static_cast<std::size_t>(x)) * 3;
  }
  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint8_t> m_pixels;
};

// Encodes image as PNG onto out; name is used in messages. Throws tin::Error
// "NAME: cannot write PNG: ..." when libpng or the stream fails.
// level: zlib's compression level, 0 to 9 (9: smallest, several times slower).
void WritePng(std::ostream& out, const RgbImage& image, const std::string& name, int level = 6);

// Encodes image to path through an AtomicFile.
void WritePngFile(const std::filesystem::path& path, const RgbImage& image, int level = 6);

}  // namespace tin
