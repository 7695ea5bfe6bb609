// png_pixels_equal A.png B.png: exit 0 when both pictures decode to the same
// size and the same 8-bit RGBA pixels, 1 when they differ (the first
// differing pixel is printed), 2 when one cannot be read. Compares what a
// viewer shows, so a libpng or zlib that compresses differently does not
// count as a change of picture.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Decoded {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  std::vector<png_byte> rgba;
};

bool Decode(const char* path, Decoded& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "%s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", path, image.message);
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_pixels_equal A.png B.png\n");
    return 2;
  }
  Decoded a, b;
  if (!Decode(argv[1], a) || !Decode(argv[2], b)) return 2;
  if (a.width != b.width || a.height != b.height) {
    std::printf("sizes differ: %ux%u and %ux%u\n", a.width, a.height, b.width, b.height);
    return 1;
  }
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0) {
      const size_t pixel = i / 4;
      std::printf("pixel (%zu, %zu) differs: rgba %u,%u,%u,%u and %u,%u,%u,%u\n", pixel % a.width, pixel / a.width,
                  a.rgba[i], a.rgba[i + 1], a.rgba[i + 2], a.rgba[i + 3], b.rgba[i], b.rgba[i + 1], b.rgba[i + 2],
                  b.rgba[i + 3]);
      return 1;
    }
  }
  return 0;
}
