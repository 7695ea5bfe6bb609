// CRS handling. Every definition is held with the traditional GIS axis
// order (x east or longitude first), the order of TIN coordinates, so that
// transformations never swap axes behind the caller's back.
#include "crs.h"

#include <cpl_conv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>
#include <sstream>
#include <system_error>

#include "atomic_file.h"
#include "gdal_support.h"
#include "las_reader.h"

namespace tin {

namespace {

// Strips blanks, tabs and line ends at both ends. A text of nothing but these gives the empty
// string, so Parse needs only one test for it. The newline that WriteTinCrs puts after the WKT is
// dropped here when the file is read back.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Keeps error messages to one readable line, since a WKT can run to thousands of characters: 60
// bytes pass whole, 61 become the first 60 and three dots.
std::string Shortened(const std::string& text) {
  return text.size() > 60 ? text.substr(0, 60) + "..." : text;
}

// Parsed definitions start here, so that x stays east or longitude even where the authority lists
// latitude first, as EPSG:4326 does.
std::shared_ptr<OGRSpatialReference> NewSrs() {
  auto srs = std::make_shared<OGRSpatialReference>();
  srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

}  // namespace

// Never returns an empty Crs: blank, rejected and contentless texts all throw. Callers that accept
// "no system" must test for that before calling.
Crs Crs::Parse(const std::string& text) {
  InitGdal();
  const std::string definition = Trimmed(text);
  if (definition.empty()) throw Error("not a coordinate reference system: an empty text");
  auto srs = NewSrs();
  // No file or network look-ups: a CRS argument is a definition, never a
  // path or a URL to fetch.
  const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO", nullptr};
  // Clears what an earlier GDAL call left behind, so that the message below tells of this text.
  CPLErrorReset();
  if (srs->SetFromUserInput(definition.c_str(), options) != OGRERR_NONE || srs->IsEmpty())
    throw Error("not a coordinate reference system: '" + Shortened(definition) +
                "': " + TakeGdalError("not understood"));
  Crs crs;
  crs.m_srs = std::move(srs);
  return crs;
}

Crs Crs::FromEpsg(int code) { return Parse("EPSG:" + std::to_string(code)); }

Crs Crs::FromLas(const LasCrs& las) {
  // The WKT record wins over the GeoTIFF keys, so user-defined keys are an error only when there
  // is no WKT.
  if (!las.wkt.empty()) return Parse(las.wkt);
  if (las.userDefined)
    throw Error("the LAS file's GeoTIFF keys define their own CRS, which is not read: give it with --crs");
  // Code 0 means absent. A vertical code without a horizontal one also ends here, as the empty
  // Crs.
  if (las.horizontalEpsg == 0) return {};
  // Horizontal 2056 with vertical 5728 becomes "EPSG:2056+5728", which is parsed as a compound
  // system.
  if (las.verticalEpsg != 0)
    return Parse("EPSG:" + std::to_string(las.horizontalEpsg) + "+" + std::to_string(las.verticalEpsg));
  return FromEpsg(las.horizontalEpsg);
}

Crs Crs::FromSrs(const OGRSpatialReference* srs) {
  Crs crs;
  if (srs == nullptr || srs->IsEmpty()) return crs;
  // The clone makes the result independent of the caller's object, and lets the axis order be set
  // without changing the original.
  auto copy = std::shared_ptr<OGRSpatialReference>(srs->Clone());
  copy->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  crs.m_srs = std::move(copy);
  return crs;
}

std::string Crs::Wkt2() const {
  if (!m_srs) return "";
  const char* const options[] = {"FORMAT=WKT2_2019", "MULTILINE=YES", nullptr};
  char* text = nullptr;
  std::string wkt;
  // GDAL allocates the text, so it is copied into the string and released with CPLFree before the
  // check below can throw.
  if (m_srs->exportToWkt(&text, options) == OGRERR_NONE && text) wkt = text;
  CPLFree(text);
  if (wkt.empty()) throw Error("the coordinate reference system has no WKT2 form: " + TakeGdalError("unknown"));
  return wkt;
}

std::string Crs::Name() const {
  if (!m_srs) return "";
  const char* name = m_srs->GetName();
  return name ? name : "unnamed";
}

std::optional<int> Crs::Epsg() const {
  if (!m_srs) return std::nullopt;
  const char* authority = m_srs->GetAuthorityName(nullptr);
  const char* code = m_srs->GetAuthorityCode(nullptr);
  // The definition's own authority code is taken without a database search; EQUAL ignores case.
  if (authority && code && EQUAL(authority, "EPSG")) return std::atoi(code);
  // A WKT without an authority: take the code only when the database
  // holds one system that matches without doubt.
  int count = 0;
  int* confidence = nullptr;
  OGRSpatialReferenceH* matches = m_srs->FindMatches(nullptr, &count, &confidence);
  std::optional<int> found;
  // Only a full match that stands alone counts: confidences 100 and 70 give the first system,
  // while 100 and 100, or a single 90, give no code.
  if (matches && count >= 1 && confidence[0] == 100 && (count == 1 || confidence[1] < 100)) {
    const auto* match = OGRSpatialReference::FromHandle(matches[0]);
    const char* a = match->GetAuthorityName(nullptr);
    const char* c = match->GetAuthorityCode(nullptr);
    if (a && c && EQUAL(a, "EPSG")) found = std::atoi(c);
  }
  // The matches own the strings behind a and c, so the code must already be converted to a number
  // by now.
  OSRFreeSRSArray(matches);
  CPLFree(confidence);
  // A search without a result is a normal outcome and must not show up as the cause of a later
  // failure.
  CPLErrorReset();
  return found;
}

std::string Crs::Units() const {
  if (!m_srs) return "";
  const char* name = nullptr;
  if (m_srs->IsGeographic())
    m_srs->GetAngularUnits(&name);
  else
    m_srs->GetLinearUnits(&name);
  return name ? name : "unknown";
}

bool Crs::IsGeographic() const { return m_srs && m_srs->IsGeographic(); }

double Crs::MetresPerUnit() const {
  if (!m_srs) return 1.0;
  if (m_srs->IsGeographic()) {
    OGRErr err = OGRERR_NONE;
    const double a = m_srs->GetSemiMajor(&err);
    // Equatorial radius times radians per unit: 6378137 m times 0.0174533 is about 111319 m for
    // one degree. That radius also stands in when the system yields none.
    return (err == OGRERR_NONE && a > 0 ? a : 6378137.0) * m_srs->GetAngularUnits();  // radians per unit
  }
  return m_srs->GetLinearUnits();
}

bool Crs::SameAs(const Crs& other) const {
  // Two empty systems are the same, an empty and a known one are not; past this line both pointers
  // are set.
  if (Empty() || other.Empty()) return Empty() == other.Empty();
  const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                 "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
  return m_srs->IsSame(other.m_srs.get(), options);
}

std::string Crs::Describe() const {
  if (!m_srs) return "none";
  std::string text = Name();
  if (const auto code = Epsg()) text += " (EPSG:" + std::to_string(*code) + ")";
  return text + ", units " + Units();
}

// Works through the points in order and stops at the first failure. The points before it have then
// already been moved, so after a throw the span holds a mix of both systems.
void TransformPoints(const Crs& from, const Crs& to, std::span<PointXYZ> points) {
  if (from.Empty() || to.Empty()) throw Error("a reprojection needs both coordinate reference systems");
  CPLErrorReset();
  std::unique_ptr<OGRCoordinateTransformation> transform(
      OGRCreateCoordinateTransformation(from.Srs(), to.Srs()));
  if (!transform)
    throw Error("no transformation from " + from.Name() + " to " + to.Name() + ": " + TakeGdalError("unknown"));
  // Bounds the scratch arrays whatever the input size: 150000 points go through as 65536, 65536
  // and 18928.
  constexpr std::size_t c_chunk = 1 << 16;
  std::vector<double> x, y;
  std::vector<int> ok;
  for (std::size_t start = 0; start < points.size(); start += c_chunk) {
    const std::size_t n = std::min(c_chunk, points.size() - start);
    x.resize(n);
    y.resize(n);
    ok.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = points[start + i].x;
      y[i] = points[start + i].y;
    }
    // Passing null for z leaves heights out of the transformation. Success is judged by the flag
    // of each point, not by the call's result.
    transform->Transform(n, x.data(), y.data(), nullptr, ok.data());
    for (std::size_t i = 0; i < n; ++i) {
      // The points still hold their old coordinates here, so the message can show the input
      // values; the number counts from 1 over the whole span.
      if (!ok[i] || !std::isfinite(x[i]) || !std::isfinite(y[i]))
        throw Error("point " + std::to_string(start + i + 1) + " (" + std::to_string(points[start + i].x) + ", " +
                    std::to_string(points[start + i].y) + ") cannot be moved from " + from.Name() + " to " +
                    to.Name());
      points[start + i].x = x[i];
      points[start + i].y = y[i];
    }
  }
  CPLErrorReset();
}

Crs ReadTinCrs(const std::filesystem::path& tinDirectory) {
  const std::filesystem::path path = tinDirectory / c_crsFileName;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that fails to open sets the fail bit without reaching its end, and is reported here.
  if (!in && !in.eof()) throw Error(path.string() + ": cannot read the coordinate reference system");
  try {
    return Crs::Parse(text.str());
  } catch (const Error& e) {
    throw Error(path.string() + ": " + e.what());
  }
}

void WriteTinCrs(const std::filesystem::path& tinDirectory, const Crs& crs) {
  const std::filesystem::path path = tinDirectory / c_crsFileName;
  // Removing the file keeps an earlier system from being read back for a TIN that now has none. A
  // file that was not there is no error.
  if (crs.Empty()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return;
  }
  AtomicFile file(path);
  file.Stream() << crs.Wkt2() << "\n";
  file.Commit();
}

}  // namespace tin
