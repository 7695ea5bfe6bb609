// Fuzz target: the tool's point-file reader on the input as the file's text,
// with the default columns, with named columns and with x y only. A
// PointReadError is a result; anything else that escapes is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "point_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tin::PointReadOptions options[3];
  options[1].xColumn = "easting";
  options[1].yColumn = "2";
  options[1].zColumn = "z";
  options[1].noElevation = -9999.0;
  options[2].dimensions = 2;
  for (const tin::PointReadOptions& o : options) {
    try {
      tin::ReadPointsFromText(text, "fuzz", o);
    } catch (const tin::PointReadError&) {
    }
  }
  return 0;
}
