// Reading lidar points from LAS files, versions 1.0 to 1.4, point data
// record formats 0 to 10.
//
// The file is read in blocks of whole point records (a few MB at a time),
// so a file of any size needs only the block buffer and the caller's
// points. Coordinates are the stored integers times the header's scale plus
// its offset. Records longer than their format's minimum (extra bytes) are
// accepted; the extra bytes are skipped.
//
// Checked before any point is read, each refusal a LasError "PATH: what":
// the LASF signature, a version from 1.0 to 1.4, a header size, point offset
// and record length that fit the version and the format, every variable
// length record inside the space before the point data, every extended one
// inside the file, a point count whose records fit the file (a truncated
// file is caught here), finite non-zero scales and finite offsets.
// Compressed files (LAZ: the compression bit of the format byte or the
// laszip record) are refused with a message saying so.
//
// The coordinate system comes from the LASF_Projection records: the WKT
// record (2112, in a VLR or an EVLR) when present, otherwise the EPSG codes
// of the GeoTIFF key directory (34735). Turning them into a full CRS is the
// caller's business (crs.h), so this file needs no GDAL.
#pragma once

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "error.h"
#include "point_reader.h"

namespace tin {

class LasError : public Error {
 public:
  using Error::Error;
};

struct LasHeader {
  int versionMajor = 0;
  int versionMinor = 0;
  std::uint16_t globalEncoding = 0;
  std::uint16_t headerSize = 0;
  std::uint32_t pointOffset = 0;
  std::uint32_t vlrCount = 0;
  int pointFormat = 0;
  std::uint16_t recordLength = 0;
  std::uint64_t pointCount = 0;
  double scale[3] = {1, 1, 1};
  double offset[3] = {0, 0, 0};
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
  std::uint64_t evlrStart = 0;
  std::uint32_t evlrCount = 0;
};

struct LasCrs {
  std::string wkt;         // from the WKT record; empty when none
  int horizontalEpsg = 0;  // from the GeoTIFF keys; 0 when none
  int verticalEpsg = 0;
  bool userDefined = false;  // GeoTIFF keys that name no EPSG code
  bool Empty() const { return wkt.empty() && horizontalEpsg == 0 && !userDefined; }
};

struct LasPoint {
  double x;
  double y;
  double z;
  std::uint8_t classification;
  std::uint8_t returnNumber;
  std::uint8_t returnCount;
};

// The smallest record of each point format 0..10, in bytes.
std::uint16_t LasMinimumRecordLength(int pointFormat);

class LasReader {
 public:
  // Opens the file and checks its header and records. Throws LasError.
  explicit LasReader(const std::string& path);
  LasReader(const LasReader&) = delete;
  LasReader& operator=(const LasReader&) = delete;
  ~LasReader();

  const LasHeader& Header() const { return m_header; }
  const LasCrs& Crs() const { return m_crs; }
  std::uint64_t FileSize() const { return m_fileSize; }

  // Replaces out with the next points, at most maxPoints; returns how many
  // (0 once all are read). Throws LasError when the file ends early.
  std::size_t Read(std::vector<LasPoint>& out, std::size_t maxPoints = c_defaultBlock);
  std::uint64_t PointsRead() const { return m_pointsRead; }

  static constexpr std::size_t c_defaultBlock = 1 << 16;

 private:
  void ReadHeader();
  void ReadVariableRecords();
  void ReadExtendedRecords();
  void TakeProjectionRecord(std::uint16_t recordId, const std::vector<unsigned char>& data);
  void ReadAt(std::uint64_t offset, void* data, std::size_t size, const char* what);
  [[noreturn]] void Fail(const std::string& what) const;

  std::string m_path;
  std::FILE* m_file = nullptr;
  std::uint64_t m_fileSize = 0;
  LasHeader m_header;
  LasCrs m_crs;
  std::vector<std::uint16_t> m_geoKeys;
  std::uint64_t m_pointsRead = 0;
  std::vector<unsigned char> m_block;
};

struct LasReadOptions {
  // Classes to keep; none set keeps every class.
  std::bitset<256> classes;
  // Keep only the last return of each pulse (return number equal to the
  // number of returns; records without return information are kept).
  bool lastReturnOnly = false;
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;  // bytes
};

struct LasReadResult {
  std::vector<PointXYZ> points;
  std::uint64_t records = 0;  // point records in the file
  std::uint64_t bytes = 0;    // file size
  LasHeader header;
  LasCrs crs;
};

// The points of the file that pass the filters, as the builder takes them.
// Throws LasError, also for an elevation beyond the float range.
LasReadResult ReadLasPoints(const std::string& path, const LasReadOptions& options = {});

// "2,9" into a class set; throws tin::Error for anything but integers 0..255.
std::bitset<256> ParseLasClasses(const std::string& text);

// Whether the file starts with the LAS signature (a cheap test for input
// dispatch; false for a file that cannot be read).
bool LooksLikeLas(const std::string& path);

}  // namespace tin
