/*
 * Checks that Crs reads coordinate system definitions in several notations, refuses other text,
 * and survives being stored beside a TIN. Definitions come as EPSG codes, as WKT or PROJJSON
 * produced by GDAL, or from the records of a LAS file; results are compared by EPSG code, name,
 * units and SameAs. The file tests go through WriteTinCrs and ReadTinCrs, where a missing file and
 * an empty Crs mean the same.
 */
#include "crs.h"

#include "las_reader.h"
#include "tool_test_dir.h"

#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <cpl_conv.h>

#include <string>

namespace {

using tin::Crs;

std::string ProjJson(int epsg) {
  OGRSpatialReference srs;
  srs.importFromEPSG(epsg);
  char* text = nullptr;
  srs.exportToPROJJSON(&text, nullptr);
  // GDAL allocates the text and the caller must release it with CPLFree, so it is copied into the
  // string first.
  std::string json = text;
  CPLFree(text);
  return json;
}

std::string Wkt1(int epsg) {
  OGRSpatialReference srs;
  srs.importFromEPSG(epsg);
  char* text = nullptr;
  srs.exportToWkt(&text);
  std::string wkt = text;
  CPLFree(text);
  return wkt;
}

TEST(Crs, ParsesEpsgCodesWktAndProjJson) {
  struct Case {
    std::string text;
    int epsg;
    bool geographic;
    const char* units;
    const char* name;
  };
  // Blanks around the text and a lower-case prefix are accepted, as is the URN form.
  const Case cases[] = {
      {"EPSG:25832", 25832, false, "metre", "ETRS89 / UTM zone 32N"},
      {"  epsg:4326\n", 4326, true, "degree", "WGS 84"},
      {Wkt1(2056), 2056, false, "metre", "CH1903+ / LV95"},
      {ProjJson(3857), 3857, false, "metre", "WGS 84 / Pseudo-Mercator"},
      {"urn:ogc:def:crs:EPSG::2263", 2263, false, "US survey foot", "NAD83 / New York Long Island (ftUS)"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, since the WKT and PROJJSON texts are long.
    SCOPED_TRACE(c.text.substr(0, 40));
    const Crs crs = Crs::Parse(c.text);
    ASSERT_FALSE(crs.Empty());
    EXPECT_EQ(crs.Epsg(), c.epsg);
    EXPECT_EQ(crs.IsGeographic(), c.geographic);
    EXPECT_EQ(crs.Units(), c.units);
    EXPECT_EQ(crs.Name(), c.name);
    // The stored form reads back as the same system.
    const Crs again = Crs::Parse(crs.Wkt2());
    EXPECT_TRUE(again.SameAs(crs));
    EXPECT_EQ(again.Epsg(), c.epsg);
  }
  EXPECT_FALSE(Crs::Parse("EPSG:25832").SameAs(Crs::Parse("EPSG:25833")));
  // One degree along the equator of the WGS 84 ellipsoid: 6378137 * pi / 180 = 111319.49 m. The US
  // survey foot below is 1200/3937 m, not the international 0.3048 m.
  EXPECT_NEAR(Crs::Parse("EPSG:4326").MetresPerUnit(), 111319.49, 0.01);
  EXPECT_NEAR(Crs::Parse("EPSG:2263").MetresPerUnit(), 1200.0 / 3937.0, 1e-12);
  EXPECT_EQ(Crs::Parse("EPSG:25832").Describe(), "ETRS89 / UTM zone 32N (EPSG:25832), units metre");
}

TEST(Crs, RefusesWhatIsNotADefinitionWithoutReadingFilesOrTheNetwork) {
  // The path and the URL must fail with the same message as plain nonsense, that is, be treated as
  // text and not opened.
  for (const char* text : {"", "   ", "EPSG:99999999", "not a crs", "/etc/hostname", "http://127.0.0.1:9/crs.wkt",
                           "{\"type\": \"nonsense\"}", "PROJCS[\"broken\""}) {
    SCOPED_TRACE(text);
    try {
      Crs::Parse(text);
      ADD_FAILURE() << "parsed";
    } catch (const tin::Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("not a coordinate reference system", 0), 0u) << e.what();
    }
  }
}

TEST(Crs, ComesFromLasRecords) {
  tin::LasCrs las;
  EXPECT_TRUE(Crs::FromLas(las).Empty());
  // The same record set is filled step by step: a horizontal code alone, then a vertical one that
  // makes the system compound, then WKT that overrides both.
  las.horizontalEpsg = 32633;
  EXPECT_EQ(Crs::FromLas(las).Epsg(), 32633);
  las.verticalEpsg = 5703;
  const Crs compound = Crs::FromLas(las);
  EXPECT_NE(compound.Name().find("NAVD88"), std::string::npos) << compound.Name();
  las.wkt = Wkt1(25832);  // the WKT record wins over the keys
  EXPECT_EQ(Crs::FromLas(las).Epsg(), 25832);
  tin::LasCrs own;
  own.userDefined = true;
  // A user-defined system without WKT or codes is an error, unlike the empty record set above,
  // which just gives an empty Crs.
  EXPECT_THROW(Crs::FromLas(own), tin::Error);
}

class TinCrsFile : public tin::testing::ScratchDir {};

TEST_F(TinCrsFile, IsWrittenReadAndRemoved) {
  EXPECT_TRUE(tin::ReadTinCrs(m_dir).Empty());
  tin::WriteTinCrs(m_dir, Crs::Parse("EPSG:25832"));
  EXPECT_EQ(Slurp(m_dir / tin::c_crsFileName).rfind("PROJCRS[\"ETRS89 / UTM zone 32N\"", 0), 0u);
  EXPECT_EQ(tin::ReadTinCrs(m_dir).Epsg(), 25832);
  // Writing an empty Crs removes the stored file, so no outdated system stays with the TIN.
  tin::WriteTinCrs(m_dir, Crs());
  EXPECT_TRUE(Entries().empty());
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read.
  std::ofstream(m_dir / tin::c_crsFileName) << "garbage";
  EXPECT_THROW(tin::ReadTinCrs(m_dir), tin::Error);
}

}  // namespace
