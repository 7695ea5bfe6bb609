// A LAS writer for tests, written field by field from the published layout
// and sharing nothing with the tool's reader: round trips through it check
// the reader against the format, not against itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tin::testing {

// Builds a complete LAS file in memory from a plain description and saves it to disk. EncodeLas
// turns a LasTestFile and its points into bytes in file order: header, variable records, points,
// then an optional extended record. It appends through LasBytes, which stores numbers low byte
// first whatever the host's own byte order. Sizes that the header quotes are worked out before it
// is written, while the extended record's position is patched in at the end. WriteLasFile takes
// finished bytes, so a caller can alter them in between.
struct LasTestPoint {
  double x, y, z;
  int classification = 2;
  int returnNumber = 1;
  int returnCount = 1;
};

struct LasTestFile {
  int versionMinor = 4;
  // A format of 6 or more needs versionMinor 4: the 32-bit count is then written as 0, and only
  // the 1.4 header carries the 64-bit one.
  int pointFormat = 6;
  int extraBytes = 0;  // beyond the format's record
  double scale[3] = {0.01, 0.01, 0.001};
  double offset[3] = {0, 0, 0};
  std::string wkt;                  // written as the WKT record when not empty
  // Needs versionMinor 4 or more, because only then does EncodeLas lay out the start field that it
  // patches later.
  bool wktInExtendedRecord = false; // 1.4: an EVLR after the points instead of a VLR
  int geoKeyEpsg = 0;               // a GeoTIFF key directory with this projected code
  std::vector<LasTestPoint> points;
};

class LasBytes {
 public:
  void U8(unsigned v) { m_bytes.push_back(static_cast<unsigned char>(v & 0xFF)); }
  void U16(unsigned v) { for (int i = 0; i < 2; ++i) U8(v >> (8 * i)); }
  void U32(std::uint64_t v) { for (int i = 0; i < 4; ++i) U8(static_cast<unsigned>(v >> (8 * i))); }
  void U64(std::uint64_t v) { for (int i = 0; i < 8; ++i) U8(static_cast<unsigned>(v >> (8 * i))); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
  }
  // Cuts s at width or pads it with zero bytes, so the field takes exactly width bytes either way.
  void Text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
  void Zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
  void PatchU32(std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  // Overwrites bytes already appended and never grows the buffer, so at + 8 must not exceed
  // Size().
  void PatchU64(std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) m_bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  std::size_t Size() const { return m_bytes.size(); }
  std::vector<unsigned char>& Bytes() { return m_bytes; }

 private:
  std::vector<unsigned char> m_bytes;
};

// The format indexes the table directly, so it must lie between 0 and 10.
inline int LasTestRecordLength(int format) {
  static const int sizes[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
  return sizes[format];
}

inline std::vector<unsigned char> EncodeLas(const LasTestFile& f) {
  LasBytes b;
  const int headerSize = f.versionMinor >= 4 ? 375 : f.versionMinor == 3 ? 235 : 227;
  const int recordLength = LasTestRecordLength(f.pointFormat) + f.extraBytes;

  struct Vlr {
    std::string user;
    unsigned id;
    std::vector<unsigned char> data;
  };
  std::vector<Vlr> vlrs;
  if (f.geoKeyEpsg != 0) {
    LasBytes keys;
    // Four directory values, the last being the number of keys (2), then two keys of four values
    // each. Values are 16 bits wide, so the code must stay below 65536.
    for (unsigned v : {1u, 1u, 0u, 2u, 1024u, 0u, 1u, 1u, 3072u, 0u, 1u, unsigned(f.geoKeyEpsg)}) keys.U16(v);
    vlrs.push_back({"LASF_Projection", 34735, keys.Bytes()});
  }
  const bool wktVlr = !f.wkt.empty() && !f.wktInExtendedRecord;
  if (wktVlr) {
    std::vector<unsigned char> text(f.wkt.begin(), f.wkt.end());
    // The terminating zero counts towards the record's length, which is a 16-bit field: text and
    // zero together must fit in 65535 bytes.
    text.push_back(0);
    vlrs.push_back({"LASF_Projection", 2112, text});
  }
  std::size_t vlrBytes = 0;
  // Each record has 54 bytes of its own header before its data. A key directory alone takes 54 +
  // 24 = 78, which puts the points of a 1.4 file at 375 + 78 = 453.
  for (const Vlr& v : vlrs) vlrBytes += 54 + v.data.size();

  b.Text("LASF", 4);
  b.U16(0);                                        // file source id
  b.U16(f.wkt.empty() ? 0 : 16);                   // global encoding: WKT bit
  b.Zeros(16);                                     // project GUID
  b.U8(1);
  b.U8(static_cast<unsigned>(f.versionMinor));
  b.Text("test", 32);
  b.Text("las_test_writer", 32);
  b.U16(1);
  b.U16(2026);
  b.U16(static_cast<unsigned>(headerSize));
  b.U32(headerSize + vlrBytes);                    // offset to point data
  b.U32(vlrs.size());
  b.U8(static_cast<unsigned>(f.pointFormat));
  b.U16(static_cast<unsigned>(recordLength));
  const bool legacy = f.pointFormat < 6;
  b.U32(legacy ? f.points.size() : 0);
  for (int r = 0; r < 5; ++r) b.U32(0);
  for (int i = 0; i < 3; ++i) b.F64(f.scale[i]);
  for (int i = 0; i < 3; ++i) b.F64(f.offset[i]);
  for (int i = 0; i < 6; ++i) b.F64(0.0);          // extents: not checked by readers
  if (f.versionMinor >= 3) b.U64(0);               // waveform data
  std::size_t evlrStartField = 0;
  if (f.versionMinor >= 4) {
    evlrStartField = b.Size();
    b.U64(0);
    b.U32(!f.wkt.empty() && f.wktInExtendedRecord ? 1 : 0);
    b.U64(f.points.size());
    for (int r = 0; r < 15; ++r) b.U64(0);
  }
  for (const Vlr& v : vlrs) {
    b.U16(0);
    b.Text(v.user, 16);
    b.U16(v.id);
    b.U16(static_cast<unsigned>(v.data.size()));
    b.Text("", 32);
    for (unsigned char c : v.data) b.U8(c);
  }
  for (const LasTestPoint& p : f.points) {
    const std::size_t start = b.Size();
    // Rounding to the nearest step matters: a quotient such as 1233.9999999 would be cut to 1233
    // by a plain cast, one step off.
    b.I32(static_cast<std::int32_t>(std::lround((p.x - f.offset[0]) / f.scale[0])));
    b.I32(static_cast<std::int32_t>(std::lround((p.y - f.offset[1]) / f.scale[1])));
    b.I32(static_cast<std::int32_t>(std::lround((p.z - f.offset[2]) / f.scale[2])));
    b.U16(100);  // intensity
    // Return number and count share a byte, split at bit 4 here and at bit 3 in the older formats.
    // Return 1 of 2 gives 33 here and 17 there; older formats have room for values up to 7 only.
    if (f.pointFormat >= 6) {
      b.U8(static_cast<unsigned>(p.returnNumber | (p.returnCount << 4)));
      b.U8(0);
      b.U8(static_cast<unsigned>(p.classification));
    } else {
      b.U8(static_cast<unsigned>(p.returnNumber | (p.returnCount << 3)));
      b.U8(static_cast<unsigned>(p.classification));
    }
    while (b.Size() < start + static_cast<std::size_t>(recordLength)) b.U8(0xEE);
  }
  if (!f.wkt.empty() && f.wktInExtendedRecord) {
    // The record starts at the current end of the buffer, so this must run before anything of it
    // is appended. Its length field is 64 bits wide, and the text has no terminating zero, unlike
    // the VLR.
    b.PatchU64(evlrStartField, b.Size());
    b.U16(0);
    b.Text("LASF_Projection", 16);
    b.U16(2112);
    b.U64(f.wkt.size());
    b.Text("", 32);
    b.Text(f.wkt, f.wkt.size());
  }
  return b.Bytes();
}

inline void WriteLasFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tin::testing
