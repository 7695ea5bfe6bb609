// PNG encoding through libpng. libpng reports errors by longjmp, which must
// not cross C++ frames holding objects with destructors: EncodeRows keeps
// only trivially destructible locals between setjmp and the libpng calls,
// and the write callback records a stream failure and raises png_error
// instead of throwing through C code.
#include "png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <ostream>

#include "atomic_file.h"

namespace tin {

namespace {

// Encodes RGB pixels as a PNG stream and keeps the pixel buffer they come from. WritePngFile opens
// the target and hands its stream to WritePng, which collects row pointers and lets EncodeRows
// drive libpng. One PngSink serves as both I/O pointer and error pointer, so the callbacks share
// the stream and the message text. A failure jumps back into EncodeRows, which frees libpng's
// structs and returns false; only then does WritePng throw, with the sink's message.
struct PngSink {
  std::ostream* out;
  bool streamFailed;
  char message[256];
};

void WriteCallback(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  if (!*sink->out) {
    sink->streamFailed = true;
    png_error(png, "write failed");
  }
}

void FlushCallback(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->flush();
}

// Must not return: libpng expects its error handler to leave by a jump. The text is copied first
// because it may live in a frame the jump discards, and strncpy leaves a message of 255 or more
// characters unterminated, hence the explicit NUL.
void ErrorCallback(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::strncpy(sink->message, message, sizeof sink->message - 1);
  sink->message[sizeof sink->message - 1] = '\0';
  png_longjmp(png, 1);
}

void WarningCallback(png_structp, png_const_charp) {}

// Returns true on success; on failure sink->message says why.
bool EncodeRows(PngSink* sink, int width, int height, png_bytep* rows, int level) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, ErrorCallback, WarningCallback);
  if (!png) {
    std::strcpy(sink->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::strcpy(sink->message, "out of memory");
    return false;
  }
  // Reached a second time, with a non-zero value, when any libpng call below fails; ErrorCallback
  // has filled the message by then. It has to stand before the first of those calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, WriteCallback, FlushCallback);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

RgbImage::RgbImage(int width, int height, Rgb fill) {
  // Widened before multiplying: 65536x65536 would overflow int, while 16384x16384 is exactly
  // c_maxPixels and still passes.
  if (width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) > c_maxPixels)
    throw Error("image size " + std::to_string(width) + "x" + std::to_string(height) +
                " is out of range");
  m_width = width;
  m_height = height;
  m_pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (std::size_t i = 0; i < m_pixels.size(); i += 3) {
    m_pixels[i] = fill.r;
    m_pixels[i + 1] = fill.g;
    m_pixels[i + 2] = fill.b;
  }
}

void RgbImage::Blend(int x, int y, Rgb c, double alpha) {
  // Written as a negated comparison so that a NaN alpha is rejected too.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height || !(alpha > 0.0)) return;
  alpha = std::min(alpha, 1.0);
  std::uint8_t* p = &m_pixels[Offset(x, y)];
  const std::uint8_t src[3] = {c.r, c.g, c.b};
  // The mix lies between the two values, so adding 0.5 and truncating rounds it: 100 towards 200
  // at 0.25 gives 125.
  for (int k = 0; k < 3; ++k)
    p[k] = static_cast<std::uint8_t>(p[k] + (src[k] - p[k]) * alpha + 0.5);
}

void WritePng(std::ostream& out, const RgbImage& image, const std::string& name, int level) {
  if (image.Width() <= 0 || image.Height() <= 0)
    throw Error(name + ": cannot write PNG: the image is empty");
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.Height()));
  for (int y = 0; y < image.Height(); ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.Row(y));
  PngSink sink{&out, false, {}};
  if (!EncodeRows(&sink, image.Width(), image.Height(), rows.data(), level))
    throw Error(name + ": cannot write PNG: " + sink.message);
}

void WritePngFile(const std::filesystem::path& path, const RgbImage& image, int level) {
  AtomicFile file(path);
  // An encoding error leaves here by exception, so Commit is reached only with a complete PNG
  // written.
  WritePng(file.Stream(), image, path.string(), level);
  file.Commit();
}

}  // namespace tin
