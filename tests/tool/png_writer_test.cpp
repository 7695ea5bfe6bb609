/*
 * Checks the PNG writer by decoding its output with libpng, and the RgbImage class that supplies
 * the pixels. Decode reads a file twice: once for the pixels, and once through the low-level API
 * for the header fields. The writer tests compare these with the image that went in, or expect a
 * tin::Error when the stream fails. The RgbImage tests need no file and cover size limits and
 * blending.
 */
#include "png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <sstream>

#include "tool_test_dir.h"

namespace {

struct ReadBack {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes with libpng's simplified API, which checks every chunk's CRC.
bool Decode(const std::filesystem::path& path, ReadBack& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  out.width = image.width;
  out.height = image.height;
  // Asking for RGB converts whatever the file holds to three bytes a pixel, so the pixels alone
  // cannot show how it was stored; the second read below is there for that.
  image.format = PNG_FORMAT_RGB;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return false;
  // The header fields as written.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must be set before the first read call.
  // Without it, an error would end the whole test program.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colourType = png_get_color_type(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

class PngWriterTest : public tin::testing::ScratchDir {};

TEST_F(PngWriterTest, WritesTheRequestedSizeAndPixels) {
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {37, 5}, {640, 480}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    tin::RgbImage image(size.width, size.height, {10, 20, 30});
    image.Set(size.width - 1, size.height - 1, {200, 100, 50});
    const auto path = m_dir / "out.png";
    tin::WritePngFile(path, image);
    ReadBack back;
    ASSERT_TRUE(Decode(path, back));
    EXPECT_EQ(back.width, static_cast<png_uint_32>(size.width));
    EXPECT_EQ(back.height, static_cast<png_uint_32>(size.height));
    EXPECT_EQ(back.bitDepth, 8);
    EXPECT_EQ(back.colourType, PNG_COLOR_TYPE_RGB);
    // In the 1x1 image the first pixel is also the last one, which was overwritten, so there is no
    // background left to check.
    if (size.width * size.height > 1) {
      EXPECT_EQ(back.pixels[0], 10);
      EXPECT_EQ(back.pixels[2], 30);
    }
    // The last three bytes are the last pixel's red, green and blue. For 37x5 that is 555 bytes,
    // with red at 552 and blue at 554.
    EXPECT_EQ(back.pixels[back.pixels.size() - 3], 200);
    EXPECT_EQ(back.pixels[back.pixels.size() - 1], 50);
  }
  // All sizes were written to the same name, so one entry shows that files are replaced and
  // nothing else is left beside them.
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.png"});
}

TEST_F(PngWriterTest, StreamFailureIsReported) {
  tin::RgbImage image(8, 8);
  std::ostringstream out;
  // The stream is already bad before the first byte, which forces the failure without needing a
  // full disk.
  out.setstate(std::ios::badbit);
  try {
    tin::WritePng(out, image, "x.png");
    ADD_FAILURE() << "no error";
  } catch (const tin::Error& e) {
    EXPECT_EQ(std::string(e.what()), "x.png: cannot write PNG: write failed");
  }
}

TEST(RgbImage, RefusesAbsurdSizes) {
  EXPECT_THROW(tin::RgbImage(0, 10), tin::Error);
  EXPECT_THROW(tin::RgbImage(10, -1), tin::Error);
  // Both sides look harmless alone, but the product is 2^40 pixels, more than a 32-bit int can
  // hold.
  EXPECT_THROW(tin::RgbImage(1 << 20, 1 << 20), tin::Error);
}

TEST(RgbImage, BlendMixesAndIgnoresOffImage) {
  tin::RgbImage image(2, 2, {0, 0, 0});
  image.Blend(0, 0, {200, 100, 255}, 0.5);
  // Half of 255 is 127.5 and must come out as 128, so the mix rounds instead of cutting off.
  EXPECT_EQ(image.Get(0, 0), (tin::Rgb{100, 50, 128}));
  image.Blend(-1, 0, {255, 255, 255}, 1.0);
  // The position (2, 2) is just past the last pixel, (1, 1), which must stay black.
  image.Blend(2, 2, {255, 255, 255}, 1.0);
  EXPECT_EQ(image.Get(1, 1), (tin::Rgb{0, 0, 0}));
}

}  // namespace
