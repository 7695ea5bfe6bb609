// LAS decoding. Every field is read by offset from a little-endian byte
// buffer, never by casting a struct onto the file, so neither padding nor
// the host's byte order matters. The header is checked as a whole before
// the first record is touched: once the constructor returns, the point
// records of the declared count lie inside the file, and Read() only has to
// notice a file that shrank while it was being read.
#include "las_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace tin {

namespace {

// Reads a little-endian value from any address. memcpy avoids the misaligned access that a pointer
// cast would risk, for instance for the 16-bit record length at offset 105; big-endian hosts then
// reverse the bytes.
template <class T>
T Get(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    std::reverse(bytes, bytes + sizeof value);
    std::memcpy(&value, bytes, sizeof value);
  }
  return value;
}

// Header sizes by version: 1.0-1.2 end after the extents, 1.3 adds the
// waveform offset, 1.4 the extended records and the 64-bit counts.
constexpr std::uint16_t c_headerSize12 = 227;
constexpr std::uint16_t c_headerSize13 = 235;
constexpr std::uint16_t c_headerSize14 = 375;
constexpr std::size_t c_vlrHeaderSize = 54;
constexpr std::size_t c_evlrHeaderSize = 60;

// Indexed by point format, 0 to 10. Records may be longer than this, as extra bytes can follow the
// standard fields, so these are lower bounds only.
constexpr std::uint16_t c_minimumRecord[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};

// LASF_Projection record ids.
constexpr std::uint16_t c_wktRecord = 2112;
constexpr std::uint16_t c_geoKeyDirectory = 34735;
// GeoTIFF keys that carry an EPSG code; 32767 means "user-defined".
constexpr std::uint16_t c_keyGeographicType = 2048;
constexpr std::uint16_t c_keyProjectedType = 3072;
constexpr std::uint16_t c_keyVerticalType = 4096;
constexpr std::uint16_t c_userDefined = 32767;

// Target size of one read, 4194304 bytes. With 34-byte records that is 123361 points per block.
constexpr std::size_t c_blockBytes = std::size_t{4} << 20;

// Takes text up to the first null byte or the whole field, since a field that is completely filled
// has no terminator.
std::string FixedString(const unsigned char* p, std::size_t size) {
  const auto* begin = reinterpret_cast<const char*>(p);
  return std::string(begin, strnlen(begin, size));
}

}  // namespace

// Returns 0 for a format outside the table, so callers can tell an unknown format from a known
// one.
std::uint16_t LasMinimumRecordLength(int pointFormat) {
  return pointFormat >= 0 && pointFormat <= 10 ? c_minimumRecord[pointFormat] : 0;
}

LasReader::LasReader(const std::string& path) : m_path(path) {
  std::error_code ec;
  // Tested first because fopen can open a directory for reading on Linux, and the failure would
  // then show up later with a less helpful message.
  if (std::filesystem::is_directory(path, ec)) Fail("is a directory, not a LAS file");
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) throw LasError(SystemErrorMessage(path, "cannot open", errno));
  m_fileSize = std::filesystem::file_size(path, ec);
  if (ec) {
    std::fclose(m_file);
    throw LasError(path + ": cannot read its size: " + ec.message());
  }
  // The destructor does not run when a constructor throws, so the file has to be closed here by
  // hand. The order matters too: both record readers rely on offsets and counts that ReadHeader
  // has checked.
  try {
    ReadHeader();
    ReadVariableRecords();
    ReadExtendedRecords();
  } catch (...) {
    std::fclose(m_file);
    throw;
  }
}

LasReader::~LasReader() {
  if (m_file) std::fclose(m_file);
}

void LasReader::Fail(const std::string& what) const { throw LasError(m_path + ": " + what); }

void LasReader::ReadAt(std::uint64_t offset, void* data, std::size_t size, const char* what) {
  // Written as a subtraction so that a huge offset plus size cannot wrap around and pass the test.
  if (offset > m_fileSize || size > m_fileSize - offset)
    Fail(std::string("truncated: the file ends inside the ") + what);
  if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fread(data, 1, size, m_file) != size) {
    // A short read without a stream error means that the file has shrunk since its size was taken.
    if (std::ferror(m_file)) throw LasError(SystemErrorMessage(m_path, "read failed", errno));
    Fail(std::string("truncated: the file ends inside the ") + what);
  }
}

void LasReader::ReadHeader() {
  unsigned char h[c_headerSize14] = {};
  // The version is not known yet, so up to 375 bytes are read, the size of the longest header. In
  // older versions the tail of the buffer may already be record data; it is used only once the
  // version says 1.4.
  const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(m_fileSize, sizeof h));
  if (available >= 4) ReadAt(0, h, available, "header");
  if (available < 4 || std::memcmp(h, "LASF", 4) != 0) Fail("not a LAS file (no LASF signature)");
  if (available < c_headerSize12) Fail("truncated: the file ends inside the header");
  LasHeader& hd = m_header;
  hd.globalEncoding = Get<std::uint16_t>(h + 6);
  hd.versionMajor = h[24];
  hd.versionMinor = h[25];
  if (hd.versionMajor != 1 || hd.versionMinor > 4)
    Fail("LAS version " + std::to_string(hd.versionMajor) + "." + std::to_string(hd.versionMinor) +
         " is not supported (1.0 to 1.4 are)");
  hd.headerSize = Get<std::uint16_t>(h + 94);
  hd.pointOffset = Get<std::uint32_t>(h + 96);
  hd.vlrCount = Get<std::uint32_t>(h + 100);
  const int formatByte = h[104];
  hd.recordLength = Get<std::uint16_t>(h + 105);
  hd.pointCount = Get<std::uint32_t>(h + 107);
  for (int i = 0; i < 3; ++i) {
    hd.scale[i] = Get<double>(h + 131 + 8 * i);
    hd.offset[i] = Get<double>(h + 155 + 8 * i);
    // The file stores the extents as max, min pairs per axis, hence the step of 16: max at 179,
    // 195 and 211, min at 187, 203 and 219.
    hd.max[i] = Get<double>(h + 179 + 16 * i);
    hd.min[i] = Get<double>(h + 187 + 16 * i);
  }

  // The header may be larger than its version needs but not smaller, or the fields read for that
  // version would overlap the records that follow.
  const std::uint16_t needed = hd.versionMinor >= 4 ? c_headerSize14
                               : hd.versionMinor == 3 ? c_headerSize13
                                                      : c_headerSize12;
  if (hd.headerSize < needed)
    Fail("header size " + std::to_string(hd.headerSize) + " is too small for LAS 1." +
         std::to_string(hd.versionMinor) + " (at least " + std::to_string(needed) + ")");
  if (hd.headerSize > m_fileSize) Fail("truncated: the file ends inside the header");
  if (hd.versionMinor >= 4) {
    if (available < c_headerSize14) Fail("truncated: the file ends inside the header");
    hd.evlrStart = Get<std::uint64_t>(h + 235);
    hd.evlrCount = Get<std::uint32_t>(h + 243);
    const std::uint64_t count64 = Get<std::uint64_t>(h + 247);
    // Writers keep the legacy count for old readers, or 0 when the count or
    // the format does not fit it; the 64-bit count is the real one.
    if (count64 != 0 || hd.pointCount == 0) hd.pointCount = count64;
  }

  // Bit 7 (and bit 6 in older LAZ writers) of the format byte marks
  // compressed point data.
  if (formatByte & 0xC0)
    Fail("compressed LAZ point data is not supported; decompress the file to LAS first "
         "(for example with laszip or pdal translate)");
  // Both compression bits are known to be clear here, so the byte is the format number itself.
  hd.pointFormat = formatByte;
  if (hd.pointFormat > 10)
    Fail("unknown point data record format " + std::to_string(hd.pointFormat) + " (0 to 10 are known)");
  if (hd.pointFormat >= 6 && hd.versionMinor < 4)
    Fail("point format " + std::to_string(hd.pointFormat) + " needs LAS 1.4, the header says 1." +
         std::to_string(hd.versionMinor));
  // Guarantees that the fixed offsets used in Read() stay inside each record, and that the
  // divisions by recordLength here and in Read() never see zero.
  if (hd.recordLength < c_minimumRecord[hd.pointFormat])
    Fail("point record length " + std::to_string(hd.recordLength) + " is too short for format " +
         std::to_string(hd.pointFormat) + " (at least " + std::to_string(c_minimumRecord[hd.pointFormat]) +
         ")");
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(hd.scale[i]) || hd.scale[i] == 0.0 || !std::isfinite(hd.offset[i]))
      Fail("the header's scale and offset must be finite, the scale non-zero");
  }
  if (hd.pointOffset < hd.headerSize)
    Fail("the offset to the point data (" + std::to_string(hd.pointOffset) + ") lies inside the header");
  if (hd.pointOffset > m_fileSize)
    Fail("the offset to the point data (" + std::to_string(hd.pointOffset) + ") lies past the end of the file (" +
         std::to_string(m_fileSize) + " bytes)");
  // Dividing avoids the overflow that multiplying a 64-bit count by the record length could cause.
  // A 1000-byte file with points at 227 and 20-byte records has room for 773 / 20 = 38.
  const std::uint64_t room = (m_fileSize - hd.pointOffset) / hd.recordLength;
  if (hd.pointCount > room)
    Fail("the header declares " + std::to_string(hd.pointCount) + " points, but the file holds only " +
         std::to_string(room) + " (truncated or a bad header)");
}

void LasReader::ReadVariableRecords() {
  // Records start right after the declared header size. The position is 64-bit, so adding 32-bit
  // and 16-bit sizes cannot wrap.
  std::uint64_t at = m_header.headerSize;
  std::vector<unsigned char> data;
  for (std::uint32_t i = 0; i < m_header.vlrCount; ++i) {
    unsigned char h[c_vlrHeaderSize];
    // Each record must end before the point data, which ReadHeader placed inside the file. A
    // false, huge vlrCount therefore fails as soon as the space runs out instead of looping on.
    if (at + c_vlrHeaderSize > m_header.pointOffset)
      Fail("variable length record " + std::to_string(i + 1) + " of " + std::to_string(m_header.vlrCount) +
           " runs into the point data");
    ReadAt(at, h, sizeof h, "variable length records");
    const std::string user = FixedString(h + 2, 16);
    const std::uint16_t recordId = Get<std::uint16_t>(h + 18);
    const std::uint16_t length = Get<std::uint16_t>(h + 20);
    if (at + c_vlrHeaderSize + length > m_header.pointOffset)
      Fail("variable length record " + std::to_string(i + 1) + " of " + std::to_string(m_header.vlrCount) +
           " runs into the point data");
    // A second sign of compression, for files whose format byte does not show it.
    if (user == "laszip encoded")
      Fail("compressed LAZ point data is not supported; decompress the file to LAS first "
           "(for example with laszip or pdal translate)");
    if (user == "LASF_Projection") {
      data.resize(length);
      ReadAt(at + c_vlrHeaderSize, data.data(), length, "variable length records");
      TakeProjectionRecord(recordId, data);
    }
    // Steps over the content of every record, read or not, to reach the next header.
    at += c_vlrHeaderSize + length;
  }
}

void LasReader::ReadExtendedRecords() {
  if (m_header.evlrCount == 0) return;
  // This product cannot overflow, as ReadHeader has limited pointCount to what fits in the file.
  const std::uint64_t pointEnd =
      std::uint64_t{m_header.pointOffset} + m_header.pointCount * m_header.recordLength;
  std::uint64_t at = m_header.evlrStart;
  if (at < pointEnd || at > m_fileSize)
    Fail("the extended variable length records start outside the space after the point data");
  std::vector<unsigned char> data;
  for (std::uint32_t i = 0; i < m_header.evlrCount; ++i) {
    unsigned char h[c_evlrHeaderSize];
    const std::string which = "extended variable length record " + std::to_string(i + 1) + " of " +
                              std::to_string(m_header.evlrCount);
    // The second test may subtract only because the first has shown that at is not past the end.
    // The length test below relies on both in turn.
    if (at > m_fileSize || m_fileSize - at < c_evlrHeaderSize) Fail(which + " runs past the end of the file");
    ReadAt(at, h, sizeof h, "extended variable length records");
    const std::string user = FixedString(h + 2, 16);
    const std::uint16_t recordId = Get<std::uint16_t>(h + 18);
    const std::uint64_t length = Get<std::uint64_t>(h + 20);
    if (length > m_fileSize - at - c_evlrHeaderSize) Fail(which + " runs past the end of the file");
    // Only the CRS records are read; a waveform record may be gigabytes.
    if (user == "LASF_Projection" && (recordId == c_wktRecord || recordId == c_geoKeyDirectory)) {
      data.resize(static_cast<std::size_t>(length));
      ReadAt(at + c_evlrHeaderSize, data.data(), data.size(), "extended variable length records");
      TakeProjectionRecord(recordId, data);
    }
    at += c_evlrHeaderSize + length;
  }
}

// Collects CRS facts from one record. Variable length records come first and extended ones after,
// so where both give the same item the later value replaces the earlier.
void LasReader::TakeProjectionRecord(std::uint16_t recordId, const std::vector<unsigned char>& data) {
  if (recordId == c_wktRecord) {
    std::string wkt = FixedString(data.data(), data.size());
    while (!wkt.empty() && (wkt.back() == ' ' || wkt.back() == '\n' || wkt.back() == '\r')) wkt.pop_back();
    // A blank WKT record is ignored, so it does not erase text found in an earlier record.
    if (!wkt.empty()) m_crs.wkt = std::move(wkt);
    return;
  }
  if (recordId != c_geoKeyDirectory) return;
  // Key directory: {version, revision, minor revision, key count}, then
  // per key {id, tag location, count, value}; a location of 0 means the
  // value is the short itself.
  const std::size_t shorts = data.size() / 2;
  // Too short even for the four-short directory header, so the record is passed over without an
  // error.
  if (shorts < 4) return;
  // The declared key count is limited to what the data hold. A 40-byte record has 20 shorts, or 5
  // groups of four; the first is the header, which leaves at most 4 keys.
  const std::size_t keys = std::min<std::size_t>(Get<std::uint16_t>(data.data() + 6), shorts / 4 - 1);
  int geographic = 0, projected = 0, vertical = 0;
  for (std::size_t k = 1; k <= keys; ++k) {
    const unsigned char* key = data.data() + 8 * k;
    const std::uint16_t id = Get<std::uint16_t>(key);
    const std::uint16_t location = Get<std::uint16_t>(key + 2);
    const std::uint16_t value = Get<std::uint16_t>(key + 6);
    // The value of such a key lies in another record, so its last short is not a code.
    if (location != 0) continue;
    if (id == c_keyGeographicType) geographic = value;
    if (id == c_keyProjectedType) projected = value;
    if (id == c_keyVerticalType) vertical = value;
  }
  // A projected system takes precedence over the geographic one it is based on: with 4326 and
  // 32633 present the result is 32633. A user-defined projected key sets userDefined and does not
  // fall back to the geographic code.
  const int horizontal = projected != 0 ? projected : geographic;
  if (horizontal == c_userDefined) {
    m_crs.userDefined = true;
  } else if (horizontal != 0) {
    m_crs.horizontalEpsg = horizontal;
  }
  if (vertical != 0 && vertical != c_userDefined) m_crs.verticalEpsg = vertical;
}

// Replaces out with the next block of points in file order and returns their number; 0 means the
// end, or that maxPoints was 0. A block may hold fewer points than asked for, so callers loop
// until 0.
std::size_t LasReader::Read(std::vector<LasPoint>& out, std::size_t maxPoints) {
  out.clear();
  const std::uint64_t left = m_header.pointCount - m_pointsRead;
  const std::size_t length = m_header.recordLength;
  // The smallest of the points left, the caller's limit and one block. At least one record is
  // allowed per block, so progress does not depend on the record length.
  std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>({left, maxPoints, std::max<std::size_t>(1, c_blockBytes / length)}));
  if (count == 0) return 0;
  m_block.resize(count * length);
  ReadAt(m_header.pointOffset + m_pointsRead * length, m_block.data(), m_block.size(), "point data");

  const bool extended = m_header.pointFormat >= 6;
  const double* scale = m_header.scale;
  const double* offset = m_header.offset;
  out.resize(count);
  const unsigned char* p = m_block.data();
  for (std::size_t i = 0; i < count; ++i, p += length) {
    LasPoint& q = out[i];
    // Coordinates are stored as scaled integers: a raw 123456 with scale 0.01 and offset 500000
    // becomes 501234.56.
    q.x = Get<std::int32_t>(p) * scale[0] + offset[0];
    q.y = Get<std::int32_t>(p + 4) * scale[1] + offset[1];
    q.z = Get<std::int32_t>(p + 8) * scale[2] + offset[2];
    // Formats 6 and up use four bits each for return number and count, and a whole byte for the
    // class. Byte 14 equal to 0x21 means return 1 of 2.
    if (extended) {
      q.returnNumber = p[14] & 0x0F;
      q.returnCount = p[14] >> 4;
      q.classification = p[16];
    } else {
      // Older formats use three bits each, so 0x11 means return 1 of 2. The class is the low five
      // bits, 0 to 31; the upper three are flags and are masked off.
      q.returnNumber = p[14] & 0x07;
      q.returnCount = (p[14] >> 3) & 0x07;
      q.classification = p[15] & 0x1F;
    }
  }
  // Advanced only after the block is decoded, so a failed read leaves the position where it was.
  m_pointsRead += count;
  return count;
}

// Reads the whole file block by block and keeps the points that pass the filters, with z narrowed
// to float. Errors are thrown, so a partial result is never returned.
LasReadResult ReadLasPoints(const std::string& path, const LasReadOptions& options) {
  LasReader reader(path);
  LasReadResult result;
  result.header = reader.Header();
  result.crs = reader.Crs();
  result.records = reader.Header().pointCount;
  result.bytes = reader.FileSize();
  // An empty class set means no class filter, not that nothing is wanted.
  const bool allClasses = options.classes.none();
  // The count is exact only without filters; reserving for every record when few may be kept would
  // waste memory.
  if (allClasses && !options.lastReturnOnly) result.points.reserve(static_cast<std::size_t>(result.records));
  std::vector<LasPoint> block;
  const double recordBytes = reader.Header().recordLength;
  while (reader.Read(block) > 0) {
    // Index in the file of the block's first point, needed for the 1-based point number in the
    // error message.
    const std::uint64_t first = reader.PointsRead() - block.size();
    for (std::size_t i = 0; i < block.size(); ++i) {
      const LasPoint& p = block[i];
      if (!allClasses && !options.classes.test(p.classification)) continue;
      // Points with a return count of 0 carry no return information and are kept. Otherwise 3 of 3
      // passes and 1 of 3 is dropped.
      if (options.lastReturnOnly && p.returnCount != 0 && p.returnNumber != p.returnCount) continue;
      // The negated comparison also catches NaN. The check follows the filters, so a bad
      // coordinate in a point that is skipped does not stop the read.
      if (!(std::abs(p.z) <= std::numeric_limits<float>::max()) || !std::isfinite(p.x) || !std::isfinite(p.y))
        throw LasError(path + ": point " + std::to_string(first + i + 1) +
                       " has a coordinate beyond the range of an elevation");
      result.points.push_back({p.x, p.y, static_cast<float>(p.z)});
    }
    // Reports bytes rather than points, counted from the start of the file, and can end below the
    // total when other data follow the points.
    if (options.progress)
      options.progress(reader.Header().pointOffset +
                           static_cast<std::uint64_t>(double(reader.PointsRead()) * recordBytes),
                       result.bytes);
  }
  return result;
}

// Parses a comma-separated list such as "2, 9", which sets bits 2 and 9. Duplicates are harmless,
// but an empty item is an error, so both "" and "2," throw.
std::bitset<256> ParseLasClasses(const std::string& text) {
  std::bitset<256> classes;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    int value = -1;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The end test rejects trailing characters, as from_chars would accept "2x" and stop after the
    // 2.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || value < 0 || value > 255)
      throw Error("not a list of LAS classes 0..255: '" + text + "'");
    classes.set(static_cast<std::size_t>(value));
    // Must come before the next line: npos + 1 is 0, which would remove nothing and parse the last
    // item forever.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return classes;
}

// Looks at the first four bytes only, so a true result does not mean that LasReader will accept
// the file. A file that cannot be opened or is too short gives false, not an error.
bool LooksLikeLas(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char signature[4] = {};
  const bool las = std::fread(signature, 1, 4, f) == 4 && std::memcmp(signature, "LASF", 4) == 0;
  std::fclose(f);
  return las;
}

}  // namespace tin
