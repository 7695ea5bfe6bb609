/*
 * Checks reading points and lines from a GDAL vector source against a GeoPackage made afresh for
 * each test. MakeSource writes three layers into the scratch directory and returns the path, and
 * the tests address a layer by appending ":" and its name. Two tests compare what ReadOgrPoints
 * and ReadOgrLines return with the values written; the third expects a tin::Error for sources
 * without usable elevations. The expected numbers follow from the loops in MakeSource, so a change
 * there must be carried into the tests.
 */
#include "ogr_reader.h"

#include "gdal_support.h"
#include "tool_test_dir.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <string>

namespace {

class OgrReader : public tin::testing::ScratchDir {
 protected:
  // A GeoPackage in UTM 32N with three layers: 3D points, 2D points with a
  // "height" attribute, and 3D lines with "kind" and "tag".
  std::string MakeSource() {
    // Comes before the driver lookup, because GDAL finds a driver by name only once it is
    // registered.
    tin::InitGdal();
    const std::string path = (m_dir / "input.gpkg").string();
    GDALDriver* gpkg = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset* ds = gpkg->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(25832);
    OGRLayer* p3 = ds->CreateLayer("pts3d", &srs, wkbPoint25D, nullptr);
    OGRLayer* p2 = ds->CreateLayer("pts2d", &srs, wkbPoint, nullptr);
    OGRFieldDefn height("height", OFTReal);
    p2->CreateField(&height);
    OGRLayer* lines = ds->CreateLayer("lines", &srs, wkbMultiLineString25D, nullptr);
    OGRFieldDefn kind("kind", OFTInteger);
    OGRFieldDefn tag("tag", OFTInteger);
    lines->CreateField(&kind);
    lines->CreateField(&tag);
    for (int i = 0; i < 4; ++i) {
      OGRFeature f3(p3->GetLayerDefn());
      OGRPoint point3(500000 + i, 5300000 + 2 * i, 100 + i);
      f3.SetGeometry(&point3);
      // EXPECT is used here because gtest's ASSERT macros return without a value and do not
      // compile in a function that returns a string.
      EXPECT_EQ(p3->CreateFeature(&f3), OGRERR_NONE);
      OGRFeature f2(p2->GetLayerDefn());
      OGRPoint point2(500000 + i, 5300000 + 2 * i);
      f2.SetGeometry(&point2);
      // The fourth point keeps its height unset, which gives the reader a null attribute to deal
      // with.
      if (i != 3) f2.SetField("height", 50.5 + i);
      EXPECT_EQ(p2->CreateFeature(&f2), OGRERR_NONE);
    }
    OGRFeature feature(lines->GetLayerDefn());
    OGRMultiLineString multi;
    OGRLineString a, b;
    a.addPoint(0, 0, 1);
    a.addPoint(1, 0, 2);
    b.addPoint(5, 5, 3);
    b.addPoint(6, 6, 4);
    b.addPoint(7, 5, 5);
    // GDAL stores a copy of each geometry, so the local objects may go out of scope afterwards.
    multi.addGeometry(&a);
    multi.addGeometry(&b);
    feature.SetGeometry(&multi);
    feature.SetField("kind", 4);
    feature.SetField("tag", 17);
    EXPECT_EQ(lines->CreateFeature(&feature), OGRERR_NONE);
    // A feature with neither geometry nor attributes, which the reader should count but not turn
    // into a line.
    OGRFeature empty(lines->GetLayerDefn());
    EXPECT_EQ(lines->CreateFeature(&empty), OGRERR_NONE);
    // Closing writes out what is still pending and frees the dataset; the path can be read by the
    // tests only after that.
    GDALClose(ds);
    return path;
  }
};

TEST_F(OgrReader, ReadsPointsFromZOrAnAttribute) {
  const std::string source = MakeSource();
  const tin::OgrPointResult z = tin::ReadOgrPoints(source + ":pts3d");
  ASSERT_EQ(z.points.size(), 4u);
  EXPECT_EQ(z.points[2].x, 500002.0);
  EXPECT_EQ(z.points[2].y, 5300004.0);
  // Point i was written with z = 100 + i, so index 2 has 102. Elevations are compared as floats.
  EXPECT_EQ(z.points[2].z, 102.0f);
  EXPECT_EQ(z.crs.Epsg(), 25832);

  const tin::OgrPointResult field = tin::ReadOgrPoints(source + ":pts2d", "height");
  ASSERT_EQ(field.points.size(), 4u);
  EXPECT_EQ(field.points[1].z, 51.5f);
  // A null height keeps its point in the result, marked with c_noElevation and counted once, so
  // the indexes still match the source.
  EXPECT_EQ(field.points[3].z, tin::c_noElevation);
  EXPECT_EQ(field.noElevation, 1u);
}

TEST_F(OgrReader, ReadsLinesWithTheirAttributes) {
  const std::string source = MakeSource();
  const tin::OgrLineResult result = tin::ReadOgrLines(source + ":lines", "", "kind", "tag");
  EXPECT_EQ(result.features, 2u);
  EXPECT_EQ(result.withoutGeometry, 1u);
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_EQ(result.lines[1].vertices.size(), 3u);
  // The second part's second vertex, (6, 6, 4): parts become separate lines in their stored order.
  EXPECT_EQ(result.lines[1].vertices[1].z, 4.0);
  EXPECT_EQ(result.lines[0].breakType, 4);
  EXPECT_EQ(result.lines[0].tag, 17);
}

TEST_F(OgrReader, RefusesLayersItCannotTakeElevationsFrom) {
  const std::string source = MakeSource();
  struct Case {
    std::string source;
    std::string field;
    const char* message;
  };
  // Each entry fails for a different reason: no Z and no field given, an unknown field, no layer
  // chosen among three, an unknown layer, a layer of lines, and a file that does not exist.
  const Case cases[] = {
      {source + ":pts2d", "", "layer 'pts2d' has no Z coordinates"},
      {source + ":pts2d", "elev", "layer 'pts2d' has no field 'elev'"},
      {source, "", "holds 3 layers; name one as FILE:LAYER"},
      {source + ":nope", "", "no layer 'nope'"},
      {source + ":lines", "", "Multi Line String, not a point"},
      {(m_dir / "missing.gpkg").string(), "", "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.field);
    try {
      tin::ReadOgrPoints(c.source, c.field);
      ADD_FAILURE() << "read";
    } catch (const tin::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
