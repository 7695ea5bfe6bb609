// Raster writing. Drivers that create files directly (GeoTIFF) get the
// rows in strips of c_stripRows; the others (the ASCII grid, COG) copy from
// an in-memory dataset filled the same way. Either way NaN becomes the
// nodata value strip by strip, so no second full copy of the grid exists.
#include "raster_writer.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "gdal_support.h"

namespace tin {

namespace {

// The GeoTIFF's tiles are 256 rows high; strips of that height fill whole
// tiles at a time.
constexpr int c_stripRows = 256;

// A driver counts when it handles rasters and offers either Create or CreateCopy, because Writer
// has a route for each.
bool Writes(GDALDriver* driver) {
  return driver->GetMetadataItem(GDAL_DCAP_RASTER) &&
         (driver->GetMetadataItem(GDAL_DCAP_CREATE) || driver->GetMetadataItem(GDAL_DCAP_CREATECOPY));
}

// Splits GDAL's space-separated extension list and compares each item without regard to case. An
// empty ext would match an empty item, so the caller tests for that first.
bool ClaimsExtension(GDALDriver* driver, const std::string& ext) {
  const char* list = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
  // The plural key lists every extension; some drivers set only the singular one.
  if (!list) list = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  if (!list) return false;
  std::string item;
  for (const char* p = list;; ++p) {
    // The terminating NUL also ends an item, so in "tif tiff" the last entry is compared before
    // the loop gives up.
    if (*p == ' ' || *p == '\0') {
      if (EQUAL(item.c_str(), ext.c_str())) return true;
      item.clear();
      if (*p == '\0') return false;
    } else {
      item += *p;
    }
  }
}

// GDALClose also flushes cached blocks, so resetting a handle can still write to the file and fail
// there.
struct DatasetCloser {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetHandle = std::unique_ptr<GDALDataset, DatasetCloser>;

// An explicit format wins over the extension; the extension is consulted only when no format is
// given.
std::string ChooseDriver(const std::string& path, const RasterWriteOptions& options) {
  const std::string dotted = LowerExtension(path);
  const std::string ext = dotted.empty() ? "" : dotted.substr(1);
  if (!options.format.empty()) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(options.format.c_str());
    if (!driver || !Writes(driver))
      throw Error(path + ": '" + options.format + "' is not a GDAL raster format that writes files");
    // GDAL finds drivers by name without regard to case. Taking the driver's own spelling turns
    // "gtiff" into "GTiff", which the exact comparisons here and in Writer rely on.
    const std::string name = driver->GetDescription();
    if (options.cog && name != "GTiff" && name != "COG") throw Error(path + ": --cog writes GeoTIFF only");
    return options.cog ? "COG" : name;
  }
  // The common extensions are settled before the scan, so the order in which drivers are
  // registered cannot change their result.
  if (ext == "tif" || ext == "tiff") return options.cog ? "COG" : "GTiff";
  if (options.cog) throw Error(path + ": --cog needs a .tif output");
  if (ext == "asc") return "AAIGrid";
  if (!ext.empty()) {
    GDALDriverManager* manager = GetGDALDriverManager();
    for (int i = 0; i < manager->GetDriverCount(); ++i) {
      GDALDriver* driver = manager->GetDriver(i);
      if (Writes(driver) && ClaimsExtension(driver, ext)) return driver->GetDescription();
    }
  }
  throw Error(path + ": no raster format writes '." + ext + "' files (use .tif, .asc or --format DRIVER)");
}

}  // namespace

// GDAL must be initialised before ChooseDriver looks at the driver list.
std::string RasterDriverFor(const std::string& path, const RasterWriteOptions& options) {
  InitGdal();
  const std::string name = ChooseDriver(path, options);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
  const char* types = driver->GetMetadataItem(GDAL_DMD_CREATIONDATATYPES);
  // A driver that publishes no type list passes here; if it refuses float32, that shows up when
  // the dataset is created.
  if (types && !std::strstr(types, "Float32"))
    throw Error(path + ": the " + name + " format cannot hold float32 values");
  return name;
}

namespace {

// The negated comparison also rejects a NaN cell size, which `cellSize <= 0.0` would let through.
void CheckGeometry(const std::string& path, const RasterGeometry& g) {
  if (g.columns < 1 || g.rows < 1 || !(g.cellSize > 0.0) || !std::isfinite(g.cellSize) ||
      !std::isfinite(g.xmin) || !std::isfinite(g.ymax))
    throw Error(path + ": the grid is empty or its geometry is not finite");
}

}  // namespace

// The output dataset, filled strip by strip from the top.
struct RasterStream::Writer {
  std::string path;
  RasterGeometry g;
  std::string driverName;
  GDALDriver* driver = nullptr;
  float noData = 0.0f;
  bool refuseNoData = false;  // a real cell equal to noData stops the writing
  // Points at string literals only, so the pointers stay valid until CreateCopy uses them in
  // Commit.
  std::vector<const char*> creation;
  AtomicOutputFiles out;
  // True when ds is the output file itself, false when ds is an in-memory dataset that Commit
  // copies to the file.
  bool direct = false;
  // Declared after out, so if anything throws, the dataset is closed before out is destroyed.
  DatasetHandle ds;
  // Owned by ds and invalid once ds is reset.
  GDALRasterBand* band = nullptr;
  // Advances by whole strips, so it can end past the last row: 300 rows take it through 0, 256 and
  // 512.
  int written = 0;  // rows
  std::vector<float> strip;

  Writer(const std::string& path, const RasterGeometry& g, const Crs& crs, const RasterWriteOptions& options,
         float noData)
      : path(path), g(g), driverName(RasterDriverFor(path, options)), noData(noData), out(path) {
    driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    const RasterCompression c = options.compression;
    const char* compress = c == RasterCompression::Deflate ? "COMPRESS=DEFLATE"
                           : c == RasterCompression::Zstd  ? "COMPRESS=ZSTD"
                           : c == RasterCompression::Lzw   ? "COMPRESS=LZW"
                                                           : "COMPRESS=NONE";
    // A predictor only prepares data for a compressor, so it is left out for uncompressed files.
    const bool predictor = c != RasterCompression::None;
    if (driverName == "GTiff") {
      creation = {"TILED=YES", compress, "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS"};
      if (predictor) creation.push_back("PREDICTOR=3");
    } else if (driverName == "COG") {
      creation = {compress, "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS"};
      if (predictor) creation.push_back("PREDICTOR=YES");
    } else if (driverName == "AAIGrid")
      creation = {"SIGNIFICANT_DIGITS=9"};  // float32 values read back exactly
    // GDAL reads the options up to a null pointer.
    creation.push_back(nullptr);

    direct = driverName != "COG" && driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
    // Commit reads the last GDAL error to judge the closing, so a failure left from earlier work
    // must not linger.
    CPLErrorReset();
    ds.reset(direct ? driver->Create(out.Path().c_str(), g.columns, g.rows, 1, GDT_Float32,
                                     const_cast<char**>(creation.data()))
                    : GetGDALDriverManager()->GetDriverByName("MEM")->Create("", g.columns, g.rows, 1, GDT_Float32,
                                                                            nullptr));
    if (!ds) throw Error(path + ": cannot create the raster: " + TakeGdalError(driverName + " refused it"));
    // GDAL's transform starts at the outer corner of the top left cell, not its centre. The
    // negative row step makes y fall: with ymax 500 and cells of 10, row 2 begins at 480.
    double transform[6] = {g.xmin, g.cellSize, 0.0, g.ymax, 0.0, -g.cellSize};
    ds->SetGeoTransform(transform);
    if (!crs.Empty()) ds->SetSpatialRef(crs.Srs());
    band = ds->GetRasterBand(1);
    band->SetNoDataValue(noData);
    if (!options.bandDescription.empty()) band->SetDescription(options.bandDescription.c_str());
  }

  // Writes the whole strips among the first `rows` rows (all of them when
  // they are every row); false, writing nothing, where a strip holds a real
  // cell equal to the nodata value.
  bool WriteUpTo(std::span<const float> values, int rows) {
    // Resumes at `written`. With 600 rows in the grid, a call with 300 writes rows 0 to 255, and a
    // later call with 600 writes 256 to 511 and then 512 to 599.
    for (; written < g.rows && (written + c_stripRows <= rows || rows == g.rows); written += c_stripRows) {
      const int n = std::min(c_stripRows, g.rows - written);
      const std::size_t start = static_cast<std::size_t>(written) * static_cast<std::size_t>(g.columns);
      // NaN is replaced in this copy, so the caller's grid keeps its NaN cells.
      strip.assign(values.begin() + static_cast<std::ptrdiff_t>(start),
                   values.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(n) * g.columns));
      for (float& v : strip) {
        // Must come before the replacement below, after which a real cell and an empty one look
        // the same.
        if (refuseNoData && v == noData) return false;
        if (std::isnan(v)) v = noData;
      }
      if (band->RasterIO(GF_Write, 0, written, g.columns, n, strip.data(), g.columns, n, GDT_Float32, 0, 0,
                         nullptr) != CE_None)
        throw Error(path + ": cannot write the raster: " + TakeGdalError("write failed"));
    }
    return true;
  }

  void Commit() {
    if (!direct) {
      // TRUE asks for a strict copy: the driver fails rather than drop something it cannot
      // represent.
      DatasetHandle copy(driver->CreateCopy(out.Path().c_str(), ds.get(), TRUE,
                                            const_cast<char**>(creation.data()), nullptr, nullptr));
      if (!copy) throw Error(path + ": cannot write the raster: " + TakeGdalError(driverName + " refused it"));
      copy.reset();
    }
    // Closing writes what is still cached and the handle reports no result, so the error state is
    // checked next, before the output is put in place.
    ds.reset();
    if (CPLGetLastErrorType() == CE_Failure)
      throw Error(path + ": cannot write the raster: " + TakeGdalError("write failed"));
    out.Commit();
  }
};

RasterStream::RasterStream(const std::string& path, const RasterGeometry& geometry, const Crs& crs,
                           const RasterWriteOptions& options) {
  CheckGeometry(path, geometry);
  m_writer = std::make_unique<Writer>(path, geometry, crs, options, static_cast<float>(c_rasterNoData));
  // The nodata value is fixed before all cells are known, so a clash can only be detected as
  // strips arrive.
  m_writer->refuseNoData = true;
}

// Defined here because unique_ptr needs the complete Writer to delete it.
RasterStream::~RasterStream() = default;

// A call covering every row writes nothing and leaves the rest to Commit. Once false, the result
// stays false.
bool RasterStream::Advance(std::span<const float> values, int rows) {
  if (m_usable && rows < m_writer->g.rows) m_usable = m_writer->WriteUpTo(values, rows);
  return m_usable;
}

// Also throws when the clashing cell is among the rows written here.
void RasterStream::Commit(std::span<const float> values) {
  if (!m_usable || !m_writer->WriteUpTo(values, m_writer->g.rows))
    throw Error(m_writer->path + ": a cell holds the nodata value the raster was begun with");
  m_writer->Commit();
}

void WriteRaster(const std::string& path, const RasterGeometry& g, std::span<const float> values, const Crs& crs,
                 const RasterWriteOptions& options) {
  CheckGeometry(path, g);
  // WriteUpTo slices values by the geometry without checking, so the sizes must agree first.
  if (values.size() != static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows))
    throw Error(path + ": the grid holds " + std::to_string(values.size()) + " values for " +
                std::to_string(g.columns) + " x " + std::to_string(g.rows) + " cells");
  // The usual nodata value, unless a real cell holds it.
  const float usual = static_cast<float>(c_rasterNoData);
  // The whole grid is at hand, so the clash is settled before writing and refuseNoData stays off:
  // one real cell of -9999 moves nodata to about -3.4e38.
  const float noData = std::find(values.begin(), values.end(), usual) == values.end()
                           ? usual
                           : std::numeric_limits<float>::lowest();
  RasterStream::Writer writer(path, g, crs, options, noData);
  writer.WriteUpTo(values, g.rows);
  writer.Commit();
}

}  // namespace tin
