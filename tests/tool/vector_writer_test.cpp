/*
 * Writes small layers through tin::OpenFeatureSink and reads them back, with GDAL in the first
 * test and a JSON parser in the second, to check geometry, attributes and coordinate systems. The
 * fixture's WriteSample runs the whole sequence of open, write and Commit, and checks that nothing
 * visible appears before the commit. The directory listing then shows what a finished, refused or
 * dropped sink leaves behind.
 */
#include "vector_writer.h"

#include "json_value.h"
#include "tool_test_dir.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using tin::FieldType;
using tin::GeoPosition;
using tin::GeometryKind;
using tin::LayerSpec;

// Lets unique_ptr release a dataset through GDALClose instead of delete.
struct Closer {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<GDALDataset, Closer>;

// The result is null when GDAL cannot open the path as vector data, so callers assert it before
// use.
Dataset OpenVector(const std::string& path) {
  return Dataset(static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
}

class VectorWriter : public tin::testing::ScratchDir {
 protected:
  // The outputs in place, the writer's hidden temporary directory aside.
  std::size_t VisibleEntries() const {
    const auto names = Entries();
    return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] != '.'; }));
  }
  // Two contour-like lines and a square cell near 9°E 47.9°N in UTM 32N.
  void WriteSample(const std::string& path, const tin::Crs& crs, GeometryKind kind = GeometryKind::Any) {
    LayerSpec layer{"sample", kind, false, {{"elevation", FieldType::Real}, {"node", FieldType::Integer}}};
    // Counted first because the directory may already hold outputs of earlier calls, as in the
    // loop over three formats.
    const std::size_t before = VisibleEntries();
    auto sink = tin::OpenFeatureSink(path, layer, crs);
    const std::vector<GeoPosition> a = {{500000, 5300000}, {500100, 5300050}, {500200, 5300000}};
    const std::vector<GeoPosition> b = {{500000, 5300100}, {500200, 5300100}};
    sink->WriteLineString(a, {{"elevation", 120.5}, {"node", 7}});
    sink->WriteLineString(b, {{"elevation", 121.0}, {"node", 8}});
    // The polygon goes only into layers of mixed geometry; a layer declared as LineString gets the
    // two lines alone.
    if (kind == GeometryKind::Any) {
      // Clockwise on purpose: RFC 7946 output must turn it.
      const std::vector<std::vector<GeoPosition>> cell = {
          {{500000, 5300000}, {500000, 5300100}, {500100, 5300100}, {500100, 5300000}}};
      sink->WritePolygon(cell, {{"elevation", 99.0}, {"node", 9}});
    }
    EXPECT_EQ(VisibleEntries(), before) << "nothing in place before Commit";
    sink->Commit();
  }
};

TEST_F(VectorWriter, WritesLayersGdalReadsWithFieldsAndCrs) {
  const tin::Crs crs = tin::Crs::Parse("EPSG:25832");
  for (const char* file : {"out.gpkg", "out.shp", "out.geojson"}) {
    SCOPED_TRACE(file);
    const std::string path = (m_dir / file).string();
    // A Shapefile holds a single geometry type, so it is written as LineString and ends up with
    // two features where the others have three.
    const bool shapefile = std::string(file) == "out.shp";
    WriteSample(path, crs, shapefile ? GeometryKind::LineString : GeometryKind::Any);
    Dataset ds = OpenVector(path);
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->GetLayerCount(), 1);
    OGRLayer* layer = ds->GetLayer(0);
    EXPECT_EQ(layer->GetFeatureCount(), shapefile ? 2 : 3);
    ASSERT_NE(layer->GetSpatialRef(), nullptr);
    const bool geojson = std::string(file) == "out.geojson";
    // RFC 7946 GeoJSON is in WGS 84 longitude and latitude, so the file must not report the UTM
    // system it was written from.
    const tin::Crs expected = geojson ? tin::Crs::Parse("EPSG:4326") : crs;
    EXPECT_TRUE(tin::Crs::FromSrs(layer->GetSpatialRef()).SameAs(expected));
    layer->ResetReading();
    // GetNextFeature hands ownership to the caller, hence the unique_ptr.
    std::unique_ptr<OGRFeature> first(layer->GetNextFeature());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetFieldAsDouble("elevation"), 120.5);
    EXPECT_EQ(first->GetFieldAsInteger64("node"), 7);
    const OGRPoint start = *first->GetGeometryRef()->toLineString()->begin();
    if (geojson) {
      // Easting 500000 is the central meridian of a UTM zone, which for zone 32 is 9°E, so the
      // longitude can be checked tightly.
      EXPECT_NEAR(start.getX(), 9.0, 1e-6);
      EXPECT_NEAR(start.getY(), 47.85, 0.01);
    } else {
      // No transformation happens for these formats, so the coordinates must come back exactly.
      EXPECT_EQ(start.getX(), 500000.0);
      EXPECT_EQ(start.getY(), 5300000.0);
    }
  }
  // The list is compared whole, hidden names included, so a leftover temporary directory would
  // fail here just as a missing Shapefile companion would.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.dbf", "out.geojson", "out.gpkg", "out.prj",
                                                  "out.shp", "out.shx"}));
}

TEST_F(VectorWriter, GeoJsonIsRfc7946OnlyWithACrs) {
  const std::string withCrs = (m_dir / "wgs84.geojson").string();
  WriteSample(withCrs, tin::Crs::Parse("EPSG:25832"));
  const tin::testing::JsonValue json = *tin::testing::JsonParser::Parse(Slurp(withCrs));
  EXPECT_TRUE(json["crs"].IsNull());
  // Feature 2 is the polygon, written after the two lines, and coordinates[0] is its outer ring.
  const auto& ring = json["features"][2]["geometry"]["coordinates"][0];
  double area2 = 0.0;  // shoelace: positive for counter-clockwise
  // The ring repeats its first point at the end, so the loop stops one short. For the cell as
  // written, taken relative to its first corner, (0,0), (0,100), (100,100), (100,0), the terms are
  // 0, -10000, -10000 and 0: the sum -20000 is twice the area, negative for clockwise.
  for (std::size_t i = 0; i + 1 < ring.Array().size(); ++i)
    area2 += ring[i][0].Number() * ring[i + 1][1].Number() - ring[i + 1][0].Number() * ring[i][1].Number();
  EXPECT_GT(area2, 0.0);
  for (std::size_t i = 0; i < ring.Array().size(); ++i) {
    EXPECT_NEAR(ring[i][0].Number(), 9.0, 0.01);
    EXPECT_NEAR(ring[i][1].Number(), 47.85, 0.01);
  }

  // Without a CRS there is nothing to transform from, so the projected numbers must stay as given.
  const std::string own = (m_dir / "own.geojson").string();
  WriteSample(own, tin::Crs());
  const tin::testing::JsonValue plain = *tin::testing::JsonParser::Parse(Slurp(own));
  EXPECT_TRUE(plain["crs"].IsNull());
  EXPECT_EQ(plain["features"][0]["geometry"]["coordinates"][0][0].Number(), 500000.0);
}

TEST_F(VectorWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* file;
    GeometryKind kind;
    const char* message;
  };
  const Case cases[] = {{"out.xyz", GeometryKind::LineString, "no vector format for the extension '.xyz'"},
                        {"out.shp", GeometryKind::Any, "which a Shapefile cannot hold"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      tin::OpenFeatureSink((m_dir / c.file).string(), {"x", c.kind, false, {}}, tin::Crs());
      // Reached only if OpenFeatureSink did not throw.
      ADD_FAILURE() << "opened";
    } catch (const tin::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Entries().empty());
  }
  {
    auto sink = tin::OpenFeatureSink((m_dir / "out.gpkg").string(), {"x", GeometryKind::LineString, false, {}},
                                     tin::Crs());
    const std::vector<GeoPosition> line = {{0, 0}, {1, 1}};
    sink->WriteLineString(line, {});
  }  // dropped without Commit
  // Uses Entries() and not VisibleEntries(), so the sink's destructor must have cleared hidden
  // temporaries too.
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
