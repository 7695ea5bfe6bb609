// The tool among GIS programs: LAS and vector layers in, GeoTIFF and
// GeoPackage out, read back by GDAL (its library, and gdalinfo/ogrinfo when
// installed) rather than by our own readers.
//
// The fixture is a tilted plane in UTM zone 32N, sampled as a LAS 1.4 file
// of point format 6 with a WKT CRS. Linear interpolation reproduces a plane,
// so every raster cell and contour vertex is checked against it; points of
// class 5 lie 30 m above the plane, so a class filter that let them through
// would show.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crs.h"
#include "gdal_support.h"
#include "json_value.h"
#include "raster_writer.h"
#include "las_test_writer.h"
#include "synthetic_terrain.h"
#include "tool_runner.h"
#include "tool_test_dir.h"

#ifndef TIN_EXECUTABLE
#error "TIN_EXECUTABLE must name the tin program"
#endif

namespace {

namespace fs = std::filesystem;
using tin::testing::RunResult;

// An easting of 500000 lies on the central meridian of the UTM zone, 9°E for zone 32. The
// longitude checks further down rest on that.
constexpr double c_x0 = 500000.0, c_y0 = 5300000.0;
// Rises 0.2 m per metre east and falls 0.1 m per metre north. Over the 200 m x 100 m box it is
// lowest at the north-west corner, 100 - 10 = 90, and highest at the south-east one, 100 + 40 =
// 140. The contour levels follow from these two.
double Plane(double x, double y) { return 100.0 + 0.2 * (x - c_x0) - 0.1 * (y - c_y0); }

// Lets a unique_ptr own a GDAL handle. Closing also matters for datasets a test creates: it
// flushes them to disk, so their scope must end before the tool reads the file.
struct Closer {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<GDALDataset, Closer>;

// Asks the shell whether it can find the program; exit status 0 means yes. The name becomes part
// of the command line as it stands, so pass a plain program name.
bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The CRS text stored in the LAS fixture, generated by GDAL from the EPSG code. exportToWkt
// allocates the buffer, so it is copied into the string first and then released with CPLFree.
std::string UtmWkt() {
  OGRSpatialReference srs;
  srs.importFromEPSG(25832);
  char* text = nullptr;
  srs.exportToWkt(&text);
  std::string wkt = text;
  CPLFree(text);
  return wkt;
}

// Fixture for the tests below. Each one writes its input into m_dir, runs the tool there as a
// separate process, and opens the results through GDAL in this process.
class TinGis : public tin::testing::ScratchDir {
 protected:
  // GDAL is initialised here because the tests call it themselves, to open outputs and to create
  // GeoPackages, apart from what the tool does in its own process.
  void SetUp() override {
    ScratchDir::SetUp();
    tin::InitGdal();
  }
  // Runs the tool with m_dir as its directory, so arguments use bare file names, while the tests
  // open the same files as m_dir / name. stdinText supplies the query points for interpolate.
  RunResult Run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    return tin::testing::RunProgramIn(m_dir, TIN_EXECUTABLE, args, stdinText);
  }
  // 2000 ground points of the plane over 200 m x 100 m, and 300 points of
  // class 5 above it.
  tin::testing::LasTestFile PlaneLas() {
    tin::testing::LasTestFile file;
    // Point formats 6 and up exist only from LAS 1.4 on, so version and format have to change
    // together.
    file.versionMinor = 4;
    file.pointFormat = 6;
    // LAS stores coordinates as scaled 32-bit integers relative to an offset. With the box's
    // corner as offset the stored numbers stay small.
    file.offset[0] = c_x0;
    file.offset[1] = c_y0;
    file.wkt = UtmWkt();
    // The fixed seed gives the same points on every run. The tests count on its 2000 ground
    // positions being distinct: the Thiessen test expects 2004 cells, one for each class 2 point.
    tin::SplitMix64 random(11);
    for (int i = 0; i < 2300; ++i) {
      // Positions are rounded to whole centimetres: a draw of 0.123456 gives 2469.12, then 2469,
      // then 24.69 m. The plane then falls on whole millimetres, since 1 cm changes it by 2 mm in
      // x and 1 mm in y, so storing the points at that resolution does not bend it.
      const double x = c_x0 + std::round(random.NextDouble() * 20000.0) / 100.0;
      const double y = c_y0 + std::round(random.NextDouble() * 10000.0) / 100.0;
      const bool ground = i < 2000;
      file.points.push_back({x, y, Plane(x, y) + (ground ? 0.0 : 30.0), ground ? 2 : 5, 1, 1});
    }
    // The corners, so the hull is the whole box.
    for (double x : {c_x0, c_x0 + 200.0})
      for (double y : {c_y0, c_y0 + 100.0}) file.points.push_back({x, y, Plane(x, y), 2, 1, 1});
    // 2000 + 300 + 4 = 2304 records, of which 2004 are class 2. The tests look for both figures:
    // 2304 when the header is read, 2004 after --classes 2.
    return file;
  }
  void WritePlaneLas(const std::string& name) {
    tin::testing::WriteLasFile((m_dir / name).string(), tin::testing::EncodeLas(PlaneLas()));
  }
};

// Follows one data set through build, info, rasterize, contour and interpolate. The raster is
// compared both with the tool's own answers and with the plane, so an error shared by rasterize
// and interpolate would still show.
TEST_F(TinGis, LasToGeoTiffAndGeoPackageContoursInTheLasCrs) {
  WritePlaneLas("plane.las");
  const RunResult build = Run({"build", "plane.las", "-o", "plane", "--classes", "2", "-q"});
  ASSERT_EQ(build.code, 0) << build.err;
  // 2004 and not 2304: the 300 points of class 5 have been filtered out.
  EXPECT_NE(build.out.find("read       2004 points from plane.las (LAS 1.4, point format 6"), std::string::npos)
      << build.out;
  EXPECT_NE(build.out.find("crs        ETRS89 / UTM zone 32N (EPSG:25832), units metre"), std::string::npos);
  const RunResult info = Run({"info", "plane", "--json"});
  ASSERT_EQ(info.code, 0) << info.err;
  const auto doc = tin::testing::JsonParser::Parse(info.out);
  ASSERT_TRUE(doc) << info.out;
  EXPECT_EQ((*doc)["crs"]["epsg"].Number(), 25832);
  EXPECT_EQ((*doc)["crs"]["units"].String(), "metre");

  const RunResult raster = Run({"rasterize", "plane", "-o", "dem.tif", "--cell", "2.5", "-q"});
  ASSERT_EQ(raster.code, 0) << raster.err;
  // A base of 2.5 puts the levels halfway between multiples of 5. Levels 90 and 140 would touch
  // the plane in a single corner only, where a line has no length.
  const RunResult contours = Run({"contour", "plane", "--interval", "5", "--base", "2.5", "-o", "contours.gpkg", "-q"});
  ASSERT_EQ(contours.code, 0) << contours.err;
  // The reference for both outputs. CRSs are compared with SameAs and not as text, because GeoTIFF
  // and GeoPackage each store a CRS in their own form.
  const tin::Crs las = tin::Crs::Parse(UtmWkt());

  // The raster: its geometry, its CRS, and every cell centre equal to what
  // tin interpolate says there (and to the plane).
  Dataset dem(static_cast<GDALDataset*>(GDALOpen((m_dir / "dem.tif").c_str(), GA_ReadOnly)));
  ASSERT_TRUE(dem);
  // 200 m / 2.5 m = 80 columns and 100 m / 2.5 m = 40 rows.
  ASSERT_EQ(dem->GetRasterXSize(), 80);
  ASSERT_EQ(dem->GetRasterYSize(), 40);
  double t[6];
  ASSERT_EQ(dem->GetGeoTransform(t), CE_None);
  // The geotransform's origin is the outer corner of the north-west cell, not its centre. Hence
  // the y origin is the north edge, and the row step is negative.
  EXPECT_EQ(t[0], c_x0);
  EXPECT_EQ(t[3], c_y0 + 100.0);
  EXPECT_EQ(t[1], 2.5);
  EXPECT_EQ(t[5], -2.5);
  ASSERT_TRUE(dem->GetSpatialRef());
  EXPECT_TRUE(tin::Crs::FromSrs(dem->GetSpatialRef()).SameAs(las));
  std::vector<float> cells(80 * 40);
  // The buffer has the size of the window, so GDAL copies cells without resampling. They arrive
  // row by row from the north, the order in which the centres are listed below.
  ASSERT_EQ(dem->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 80, 40, cells.data(), 80, 40, GDT_Float32, 0, 0, nullptr),
            CE_None);
  std::ostringstream centres;
  // 17 significant digits carry a double through text unchanged, so interpolate is asked at
  // exactly the cell centre. The first one is 500001.25 5300098.75.
  centres.precision(17);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 80; ++c) centres << t[0] + (c + 0.5) * t[1] << " " << t[3] + (r + 0.5) * t[5] << "\n";
  const RunResult queried = Run({"interpolate", "plane", "-q"}, centres.str());
  ASSERT_EQ(queried.code, 0) << queried.err;
  std::istringstream lines(queried.out);
  for (int i = 0; i < 80 * 40; ++i) {
    double x = 0, y = 0;
    std::string z;
    ASSERT_TRUE(lines >> x >> y >> z) << i;
    // The raster holds 32-bit floats, so the printed value is narrowed to float before comparing.
    // After that the two must be equal, with no tolerance.
    ASSERT_EQ(cells[i], static_cast<float>(std::strtod(z.c_str(), nullptr))) << i;
    EXPECT_NEAR(cells[i], Plane(x, y), 1e-3) << i;
  }

  // The contours: a layer of lines in the same CRS, each vertex on its level.
  Dataset gpkg(static_cast<GDALDataset*>(
      GDALOpenEx((m_dir / "contours.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
  ASSERT_TRUE(gpkg);
  OGRLayer* layer = gpkg->GetLayerByName("contours");
  ASSERT_TRUE(layer);
  EXPECT_TRUE(tin::Crs::FromSrs(layer->GetSpatialRef()).SameAs(las));
  // The plane spans 90 .. 140: levels 92.5 .. 137.5, one line each.
  EXPECT_EQ(layer->GetFeatureCount(), 10);
  // Iterating the layer hands out one owned feature at a time. The toLineString cast below
  // requires a single line as geometry, not a multi-line.
  for (auto& feature : *layer) {
    const double level = feature->GetFieldAsDouble("elevation");
    for (const OGRPoint& p : *feature->GetGeometryRef()->toLineString())
      EXPECT_NEAR(Plane(p.getX(), p.getY()), level, 1e-3);
  }

  if (OnPath("gdalinfo") && OnPath("ogrinfo")) {
    const RunResult gdalinfo = tin::testing::RunProgramIn(m_dir, "gdalinfo", {"-stats", "dem.tif"});
    ASSERT_EQ(gdalinfo.code, 0) << gdalinfo.err;
    EXPECT_NE(gdalinfo.out.find("PROJCRS[\"ETRS89 / UTM zone 32N\""), std::string::npos) << gdalinfo.out;
    // The second closing bracket ends the PROJCRS itself, so this is the code of the whole CRS and
    // not of one of its parts.
    EXPECT_NE(gdalinfo.out.find("ID[\"EPSG\",25832]]"), std::string::npos);
    EXPECT_NE(gdalinfo.out.find("NoData Value=-9999"), std::string::npos);
    const RunResult ogrinfo = tin::testing::RunProgramIn(m_dir, "ogrinfo", {"-so", "contours.gpkg", "contours"});
    ASSERT_EQ(ogrinfo.code, 0) << ogrinfo.err;
    EXPECT_NE(ogrinfo.out.find("PROJCRS[\"ETRS89 / UTM zone 32N\""), std::string::npos) << ogrinfo.out;
    EXPECT_NE(ogrinfo.out.find("Feature Count: 10"), std::string::npos);
    EXPECT_NE(ogrinfo.out.find("elevation: Real"), std::string::npos);
  } else {
    std::cout << "gdalinfo/ogrinfo not installed: checked through the GDAL library only\n";
  }
}

// QGIS as a client (Debian qgis, headless): when it is installed, its
// processing algorithms open the DEM and the contours and find the same
// statistics as the tool wrote.
TEST_F(TinGis, QgisComputesTheSameStatistics) {
  // The skip comes first, so that nothing is built when QGIS is absent.
  if (!OnPath("qgis_process.bin")) GTEST_SKIP() << "qgis_process.bin not installed";
  WritePlaneLas("plane.las");
  ASSERT_EQ(Run({"build", "plane.las", "-o", "plane", "--classes", "2", "-q"}).code, 0);
  // The extent reaches 50 m past the eastern edge of the data: 250 / 2.5 = 100 columns, of which
  // 80 have their centres inside the hull and 20 outside. This checks that QGIS leaves nodata
  // cells out of its statistics.
  ASSERT_EQ(Run({"rasterize", "plane", "-o", "dem.tif", "--cell", "2.5", "--extent", "500000,5300000,500250,5300100",
                 "-q"}).code, 0);
  ASSERT_EQ(Run({"contour", "plane", "--interval", "5", "--base", "2.5", "-o", "contours.gpkg", "-q"}).code, 0);

  // Ours: from the cells as written (a quarter of the grid lies beyond the
  // hull and is nodata).
  Dataset dem(static_cast<GDALDataset*>(GDALOpen((m_dir / "dem.tif").c_str(), GA_ReadOnly)));
  ASSERT_TRUE(dem);
  std::vector<float> cells(100 * 40);
  ASSERT_EQ(dem->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 100, 40, cells.data(), 100, 40, GDT_Float32, 0, 0, nullptr),
            CE_None);
  // Closes our handle before another program opens the file.
  dem.reset();
  // The start values lie far outside the elevations, so the first valid cell replaces both.
  double sum = 0.0, lo = 1e300, hi = -1e300;
  int count = 0;
  for (float v : cells) {
    // The constant is narrowed to float as the cell was when stored; the comparison is then exact.
    if (v == static_cast<float>(tin::c_rasterNoData)) continue;
    sum += v;
    lo = std::min(lo, double(v));
    hi = std::max(hi, double(v));
    ++count;
  }
  // The last centre inside is at 500198.75 and the next one, 500201.25, is beyond the hull, so
  // exactly 80 columns hold data.
  ASSERT_EQ(count, 80 * 40);

  const fs::path runtime = m_dir / "runtime";
  fs::create_directories(runtime);
  // The XDG convention wants the runtime directory accessible to its owner alone.
  fs::permissions(runtime, fs::perms::owner_all);
  // Qt needs no display with the offscreen platform. Both variables are set in this process for
  // the child to inherit, and they stay set after this test.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Runs one algorithm and returns the "results" member of its JSON. It uses EXPECT because ASSERT
  // cannot be used in a function that returns a value; on a failed parse it returns null, and the
  // caller's IsObject assertion ends the test.
  auto results = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--json", "run"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = tin::testing::RunProgramIn(m_dir, "qgis_process.bin", all);
    EXPECT_EQ(r.code, 0) << r.err;
    // Skips any text printed before the JSON. If there is no brace, find gives npos, and the min
    // turns that into the end of the string, so substr yields an empty text and does not throw.
    auto json = tin::testing::JsonParser::Parse(r.out.substr(std::min(r.out.find('{'), r.out.size())));
    EXPECT_TRUE(json) << r.out;
    return json ? (*json)["results"] : tin::testing::JsonValue{nullptr};
  };
  const auto raster = results({"native:rasterlayerstatistics", "--", "INPUT=dem.tif", "BAND=1",
                               "OUTPUT_HTML_FILE=TEMPORARY_OUTPUT"});
  ASSERT_TRUE(raster.IsObject());
  // Minimum and maximum are cell values widened from float to double, which loses nothing, so they
  // must match exactly. Sum and mean depend on the order of additions and get a relative
  // tolerance.
  EXPECT_EQ(raster["MIN"].Number(), lo);
  EXPECT_EQ(raster["MAX"].Number(), hi);
  EXPECT_NEAR(raster["SUM"].Number(), sum, 1e-9 * std::abs(sum));
  EXPECT_NEAR(raster["MEAN"].Number(), sum / count, 1e-9 * std::abs(sum / count));

  const auto lines = results({"qgis:basicstatisticsforfields", "--", "INPUT_LAYER=contours.gpkg|layername=contours",
                              "FIELD_NAME=elevation", "OUTPUT_HTML_FILE=TEMPORARY_OUTPUT"});
  ASSERT_TRUE(lines.IsObject());
  EXPECT_EQ(lines["COUNT"].Number(), 10);
  EXPECT_EQ(lines["MIN"].Number(), 92.5);
  EXPECT_EQ(lines["MAX"].Number(), 137.5);
}

TEST_F(TinGis, SlopeAspectShadeAndMaxEdgeOfAPlane) {
  WritePlaneLas("plane.las");
  ASSERT_EQ(Run({"build", "plane.las", "-o", "plane", "--classes", "2", "-q"}).code, 0);
  // Gradient (0.2, -0.1): slope atan(sqrt(0.05)), facing downhill to the
  // west-north-west, azimuth 360 - atan2(0.2, 0.1).
  const double slope = std::atan(std::sqrt(0.05)) * 180.0 / M_PI;
  // Downhill is (-0.2, 0.1). Azimuths run clockwise from north, so x comes first in atan2: 360 -
  // 63.43 = 296.57 degrees. The slope is about 12.60 degrees.
  const double aspect = 360.0 - std::atan2(0.2, 0.1) * 180.0 / M_PI;
  struct Case {
    const char* value;
    double expected;
  };
  for (const Case& c : {Case{"slope", slope}, Case{"aspect", aspect}}) {
    SCOPED_TRACE(c.value);
    const std::string file = std::string(c.value) + ".tif";
    const RunResult r = Run({"rasterize", "plane", "-o", file, "--cell", "10", "--value", c.value, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    Dataset ds(static_cast<GDALDataset*>(GDALOpen((m_dir / file).c_str(), GA_ReadOnly)));
    ASSERT_TRUE(ds);
    std::vector<float> v(20 * 10);
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 20, 10, v.data(), 20, 10, GDT_Float32, 0, 0, nullptr),
              CE_None);
    // Within what the LAS rounding (1 cm, 1 mm) tilts a 3 m triangle.
    for (float x : v) EXPECT_NEAR(x, c.expected, 0.05);
  }
  // A plane shades evenly.
  ASSERT_EQ(Run({"rasterize", "plane", "-o", "shade.asc", "--cell", "10", "--value", "hillshade", "-q"}).code, 0);
  Dataset shade(static_cast<GDALDataset*>(GDALOpen((m_dir / "shade.asc").c_str(), GA_ReadOnly)));
  ASSERT_TRUE(shade);
  std::vector<float> light(200);
  ASSERT_EQ(shade->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 20, 10, light.data(), 20, 10, GDT_Float32, 0, 0, nullptr),
            CE_None);
  // The grid's corner cells lack a neighbour on both sides of a diagonal.
  for (int r = 1; r < 9; ++r)
    for (int c = 1; c < 19; ++c) EXPECT_NEAR(light[r * 20 + c], light[21], 0.5);
  // Cell 21 is row 1, column 1, the first interior cell, and serves as reference for the others. A
  // raster all black or all white would also be even, so its value must lie strictly between the
  // two ends.
  EXPECT_GT(light[21], 0.0f);
  EXPECT_LT(light[21], 255.0f);
  // No triangle of this TIN has a side under 0.001 m: with that limit every
  // cell is nodata.
  ASSERT_EQ(Run({"rasterize", "plane", "-o", "none.tif", "--cell", "10", "--max-edge", "0.001", "-q"}).code, 0);
  Dataset none(static_cast<GDALDataset*>(GDALOpen((m_dir / "none.tif").c_str(), GA_ReadOnly)));
  ASSERT_TRUE(none);
  std::vector<float> v(200);
  ASSERT_EQ(none->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 20, 10, v.data(), 20, 10, GDT_Float32, 0, 0, nullptr),
            CE_None);
  // 20 x 10 = 200 cells, all nodata. The run still succeeded: an empty result is not an error.
  EXPECT_EQ(std::count(v.begin(), v.end(), static_cast<float>(tin::c_rasterNoData)), 200);
}

// Rasterize and interpolate must agree for each method, both in the values and in where there is
// no value.
TEST_F(TinGis, RasterizeMethodsGiveWhatInterpolateGives) {
  WritePlaneLas("plane.las");
  ASSERT_EQ(Run({"build", "plane.las", "-o", "plane", "--classes", "2", "-q"}).code, 0);
  // Cell centres 5 m in from the corner, 10 m apart: the grid of 20 x 10.
  std::ostringstream centres;
  centres.precision(17);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 20; ++c) centres << c_x0 + 5.0 + 10.0 * c << " " << c_y0 + 95.0 - 10.0 * r << "\n";
  for (const char* method : {"linear", "natural", "nearest", "idw"}) {
    SCOPED_TRACE(method);
    const bool reproduces = std::string(method) == "linear" || std::string(method) == "natural";
    const std::string file = std::string(method) + ".asc";
    // The extent is given so that the grid does not depend on the hull and its centres are those
    // listed above, starting at 500005 5300095.
    const RunResult r = Run({"rasterize", "plane", "-o", file, "--cell", "10", "--extent",
                             "500000,5300000,500200,5300100", "--method", method, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    Dataset ds(static_cast<GDALDataset*>(GDALOpen((m_dir / file).c_str(), GA_ReadOnly)));
    ASSERT_TRUE(ds);
    std::vector<float> v(200);
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 20, 10, v.data(), 20, 10, GDT_Float32, 0, 0, nullptr),
              CE_None);
    const RunResult queried = Run({"interpolate", "plane", "--method", method, "-q"}, centres.str());
    ASSERT_EQ(queried.code, 0) << queried.err;
    std::istringstream lines(queried.out);
    int nodata = 0;
    for (int i = 0; i < 200; ++i) {
      double x = 0, y = 0;
      std::string z;
      ASSERT_TRUE(lines >> x >> y >> z) << i;
      // Where a method has no answer, interpolate prints "nan" while the raster holds the nodata
      // value. The elevation is read as a string because stream extraction into a double does not
      // accept "nan".
      if (z == "nan") {
        EXPECT_EQ(v[i], static_cast<float>(tin::c_rasterNoData)) << i;
        ++nodata;
      } else {
        ASSERT_EQ(v[i], static_cast<float>(std::strtod(z.c_str(), nullptr))) << i;
        // Linear and natural neighbours reproduce the plane; the others
        // take a neighbour's elevation, a few metres away on a 0.22 slope.
        EXPECT_NEAR(v[i], Plane(x, y), reproduces ? 1e-3 : 3.0) << i;
      }
    }
    // Without this bound a method that answered nowhere would pass. At least 181 of the 200 cells
    // must have been compared with the plane.
    EXPECT_LT(nodata, 20);
  }
  const RunResult slope = Run({"rasterize", "plane", "-o", "s.tif", "--cell", "10", "--value", "slope", "--method",
                               "natural", "-q"});
  // Options that are wrong or do not go together end with exit code 2, as does the unknown
  // compression in the next test. Bad input data ends with 1.
  EXPECT_EQ(slope.code, 2);
  EXPECT_NE(slope.err.find("--method applies to elevations"), std::string::npos) << slope.err;
}

TEST_F(TinGis, RasterizeCompressionsHoldTheSameValues) {
  WritePlaneLas("plane.las");
  ASSERT_EQ(Run({"build", "plane.las", "-o", "plane", "--classes", "2", "-q"}).code, 0);
  struct Case {
    const char* option;
    const char* metadata;  // the GeoTIFF's COMPRESSION, or null for none
  } cases[] = {{"deflate", "DEFLATE"}, {"zstd", "ZSTD"}, {"lzw", "LZW"}, {"none", nullptr}};
  // Cells of the first case, deflate, which the other three must equal. Lossless compression may
  // change the file but no value.
  std::vector<float> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string file = std::string(c.option) + ".tif";
    const RunResult r = Run({"rasterize", "plane", "-o", file, "--cell", "5", "--compress", c.option, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    Dataset ds(static_cast<GDALDataset*>(GDALOpen((m_dir / file).c_str(), GA_ReadOnly)));
    ASSERT_TRUE(ds);
    // GDAL reports this item only for a compressed file, hence the null for "none". The string
    // belongs to the dataset, so it is read while ds is open.
    const char* compression = ds->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
    if (c.metadata) {
      ASSERT_NE(compression, nullptr);
      EXPECT_STREQ(compression, c.metadata);
    } else {
      EXPECT_EQ(compression, nullptr);
    }
    std::vector<float> v(40 * 20);
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 40, 20, v.data(), 40, 20, GDT_Float32, 0, 0, nullptr),
              CE_None);
    if (first.empty()) first = v;
    EXPECT_EQ(v, first);
  }
  const RunResult bad = Run({"rasterize", "plane", "-o", "x.tif", "--cell", "5", "--compress", "jpeg", "-q"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--compress must be deflate, zstd, lzw or none, not 'jpeg'"), std::string::npos) << bad.err;
}

TEST_F(TinGis, VectorProductsCarryTheCrsAndGeoJsonIsRfc7946) {
  WritePlaneLas("plane.las");
  ASSERT_EQ(Run({"build", "plane.las", "-o", "plane", "--classes", "2", "-q"}).code, 0);
  ASSERT_EQ(Run({"thiessen", "plane", "-o", "cells.gpkg", "-q"}).code, 0);
  // Starts the flow path at the middle of the box. On a plane it can only run downhill to the
  // edge, which gives the single feature expected below.
  ASSERT_EQ(Run({"flow", "plane", "500100", "5300050", "-o", "flow.shp"}).code, 0);
  ASSERT_EQ(Run({"contour", "plane", "--interval", "5", "--base", "2.5", "-o", "contours.geojson", "-q"}).code, 0);
  const tin::Crs utm = tin::Crs::FromEpsg(25832);

  Dataset cells(static_cast<GDALDataset*>(
      GDALOpenEx((m_dir / "cells.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
  ASSERT_TRUE(cells);
  OGRLayer* thiessen = cells->GetLayerByName("thiessen");
  ASSERT_TRUE(thiessen);
  EXPECT_EQ(thiessen->GetFeatureCount(), 2004);  // one cell per node
  EXPECT_TRUE(tin::Crs::FromSrs(thiessen->GetSpatialRef()).SameAs(utm));
  // GetFieldIndex returns -1 for a field that does not exist.
  EXPECT_GE(thiessen->GetLayerDefn()->GetFieldIndex("node"), 0);

  Dataset flow(static_cast<GDALDataset*>(
      GDALOpenEx((m_dir / "flow.shp").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
  ASSERT_TRUE(flow);
  ASSERT_EQ(flow->GetLayer(0)->GetFeatureCount(), 1);
  EXPECT_TRUE(tin::Crs::FromSrs(flow->GetLayer(0)->GetSpatialRef()).SameAs(utm));

  // RFC 7946: WGS 84 longitude/latitude (near 9°E, 47.85°N here), no "crs".
  const auto json = tin::testing::JsonParser::Parse(Slurp(m_dir / "contours.geojson"));
  ASSERT_TRUE(json);
  EXPECT_TRUE((*json)["crs"].IsNull());
  const auto& features = (*json)["features"].Array();
  // An ASSERT, since the first feature is read next.
  ASSERT_EQ(features.size(), 10u);
  // Longitude comes first. The box is under 0.003 degrees wide and about 0.001 high, so 0.01
  // covers it, while swapped axes or coordinates left in metres would fail.
  for (const auto& position : features[0]["geometry"]["coordinates"].Array()) {
    EXPECT_NEAR(position[0].Number(), 9.0, 0.01);
    EXPECT_NEAR(position[1].Number(), 47.85, 0.01);
  }
}

// Each damaged file differs from a good one in a single respect, so the message can be tied to its
// cause.
TEST_F(TinGis, BadInputGivesOneMessageAndWritesNothing) {
  const std::vector<unsigned char> good = tin::testing::EncodeLas(PlaneLas());
  auto write = [&](const std::string& name, std::vector<unsigned char> bytes) {
    tin::testing::WriteLasFile((m_dir / name).string(), bytes);
  };
  // Only the end is cut off; the header still declares 2304 points.
  write("truncated.las", std::vector<unsigned char>(good.begin(), good.end() - 100));
  std::vector<unsigned char> count = good;
  // The count is little-endian and starts at byte 247, so byte 250 is its fourth: 0x10 there adds
  // 16 x 2^24 = 268435456. With the real 2304 that makes the 268437760 in the expected message.
  count[250] = 0x10;  // the 64-bit point count
  write("count.las", count);
  std::vector<unsigned char> offset = good;
  // The highest byte of the 32-bit offset at bytes 96 to 99. It adds 268435456, which points far
  // past the end of the file.
  offset[99] = 0x10;  // offset to the point data
  write("offset.las", offset);
  std::vector<unsigned char> format = good;
  // Byte 104 is the point format. LAS 1.4 defines 0 to 10.
  format[104] = 12;
  write("format.las", format);
  std::vector<unsigned char> laz = good;
  // LAZ marks compressed points by setting the high bit of the format byte: 0x80 + 6 = 0x86.
  laz[104] = 0x86;
  write("points.laz", laz);
  write("plane.las", good);
  {
    // A GeoPackage point layer without Z.
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    // Size 0 x 0 with no bands is how GDAL creates a purely vector dataset. The enclosing block
    // closes it, so the file is complete when the tool opens it.
    Dataset ds(driver->Create((m_dir / "flat.gpkg").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRLayer* layer = ds->CreateLayer("flat", nullptr, wkbPoint, nullptr);
    OGRFeature feature(layer->GetLayerDefn());
    OGRPoint point(1, 2);
    feature.SetGeometry(&point);
    ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
  }
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each message is only the start of the expected line; what follows, such as sizes, is left
  // open.
  const Case cases[] = {
      {{"build", "truncated.las", "-o", "out"}, "tin: truncated.las: the header declares 2304 points, but the file"},
      {{"build", "count.las", "-o", "out"}, "tin: count.las: the header declares 268437760 points"},
      {{"build", "offset.las", "-o", "out"}, "tin: offset.las: the offset to the point data"},
      {{"build", "format.las", "-o", "out"}, "tin: format.las: unknown point data record format 12"},
      {{"build", "points.laz", "-o", "out"}, "tin: points.laz: compressed LAZ point data is not supported"},
      {{"build", "flat.gpkg", "-o", "out"}, "tin: flat.gpkg: layer 'flat' has no Z coordinates"},
      {{"build", "flat.gpkg", "-o", "out", "--z-field", "height"}, "tin: flat.gpkg: layer 'flat' has no field 'height'"},
      {{"build", "plane.las", "-o", "out", "--crs", "EPSG:0"}, "tin: not a coordinate reference system: 'EPSG:0'"},
      {{"build", "plane.las", "-o", "out", "--crs", "EPSG:25833"},
       "tin: plane.las: the input is in ETRS89 / UTM zone 32N (EPSG:25832), units metre, not in ETRS89 / UTM zone 33N"},
  };
  // Taken once all inputs are in place. An equal listing after each run shows that it left neither
  // an output nor a temporary file.
  const auto before = Entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.message);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.code, 1);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Entries(), before);
  }
}

// The points are 2D and carry their elevation in an attribute, so the build depends on --z-field.
// The Swiss CRS shows that the CRS comes from the layer.
TEST_F(TinGis, BuildsFromAVectorLayerInItsCrs) {
  {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    Dataset ds(driver->Create((m_dir / "survey.gpkg").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs;
    srs.importFromEPSG(2056);
    OGRLayer* layer = ds->CreateLayer("points", &srs, wkbPoint, nullptr);
    OGRFieldDefn height("height", OFTReal);
    ASSERT_EQ(layer->CreateField(&height), OGRERR_NONE);
    tin::SplitMix64 random(5);
    for (int i = 0; i < 500; ++i) {
      OGRFeature feature(layer->GetLayerDefn());
      const double x = 2600000 + random.NextDouble() * 100, y = 1200000 + random.NextDouble() * 100;
      OGRPoint point(x, y);
      feature.SetGeometry(&point);
      feature.SetField("height", 400.0 + 0.5 * (x - 2600000));
      ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
  }
  // The part after the colon names the layer within the file.
  const RunResult build = Run({"build", "survey.gpkg:points", "-o", "site", "--z-field", "height", "-q"});
  ASSERT_EQ(build.code, 0) << build.err;
  EXPECT_NE(build.out.find("read       500 points from survey.gpkg:points (layer 'points'"), std::string::npos)
      << build.out;
  const RunResult info = Run({"info", "site"});
  EXPECT_NE(info.out.find("crs            CH1903+ / LV95 (EPSG:2056), units metre"), std::string::npos) << info.out;
  const RunResult z = Run({"interpolate", "site", "-q"}, "2600050 1200050\n");
  // 400 + 0.5 * 50 = 425. The whole line is compared, so the test also fixes the output format:
  // coordinates as given and no trailing zeros.
  EXPECT_EQ(z.out, "2600050 1200050 425\n");
}

TEST_F(TinGis, ReprojectsOnRequest) {
  WritePlaneLas("plane.las");
  // Naming another CRS alone is refused, as the EPSG:25833 case above shows; --reproject is what
  // allows the conversion.
  const RunResult r =
      Run({"build", "plane.las", "-o", "wgs84", "--classes", "2", "--crs", "EPSG:4326", "--reproject", "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("crs        WGS 84 (EPSG:4326), units degree (reprojected)"), std::string::npos) << r.out;
  // Longitude is x here, although EPSG:4326 itself lists latitude first. The text is matched as a
  // prefix, so further digits may follow 9.002.
  EXPECT_NE(r.out.find("extent     x 9 .. 9.002"), std::string::npos) << r.out;

  // In longitude/latitude the plane keeps its slope and aspect once degrees
  // count as metres (UTM's scale on its central meridian is 0.9996).
  const double slope = std::atan(std::sqrt(0.05)) * 180.0 / M_PI;
  const double aspect = 360.0 - std::atan2(0.2, 0.1) * 180.0 / M_PI;
  for (const auto& [value, expected] : {std::pair{"slope", slope}, std::pair{"aspect", aspect}}) {
    SCOPED_TRACE(value);
    const std::string file = std::string(value) + ".tif";
    ASSERT_EQ(Run({"rasterize", "wgs84", "-o", file, "--cell", "0.0001", "--value", value, "-q"}).code, 0);
    Dataset ds(static_cast<GDALDataset*>(GDALOpen((m_dir / file).c_str(), GA_ReadOnly)));
    ASSERT_TRUE(ds);
    EXPECT_TRUE(tin::Crs::FromSrs(ds->GetSpatialRef()).SameAs(tin::Crs::FromEpsg(4326)));
    // The size is read from the file because the extent in degrees is no round multiple of the
    // cell.
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    std::vector<float> v(static_cast<std::size_t>(w) * h);
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Float32, 0, 0, nullptr), CE_None);
    int checked = 0;
    for (float x : v) {
      if (x == static_cast<float>(tin::c_rasterNoData)) continue;  // beyond the (curved) hull
      EXPECT_NEAR(x, expected, 0.1);
      ++checked;
    }
    // The loop passes over nodata, so an empty raster would satisfy it. More than half of the
    // cells must really have been checked.
    EXPECT_GT(checked, w * h / 2);
  }
}

}  // namespace
