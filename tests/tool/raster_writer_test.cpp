/*
 * Writes small float grids with WriteRaster and RasterStream into a scratch directory, then reads
 * them back through GDAL or compares their bytes. The fixture supplies one 5 x 3 grid in which NaN
 * marks an empty cell; on disk such a cell holds the nodata value, so comparisons treat the two
 * cases apart. The stream test takes WriteRaster's file as its reference. The failure tests check
 * the error text and also that the scratch directory holds no output and no temporary.
 */
#include "raster_writer.h"

#include "tool_test_dir.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <limits>
#include <memory>
#include <vector>

namespace {

using tin::RasterGeometry;
using tin::RasterWriteOptions;

// Lets unique_ptr release a dataset through GDALClose, so the file is closed even when an ASSERT
// returns from the test early.
struct Closer {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<GDALDataset, Closer>;

class RasterWriter : public tin::testing::ScratchDir {
 protected:
  static constexpr float c_nan = std::numeric_limits<float>::quiet_NaN();
  // Five columns and three rows of 2-unit cells; the two large numbers are the west and north
  // edges, which come back as t[0] and t[3] of the geotransform.
  RasterGeometry m_geometry{5, 3, 500100.0, 5300050.0, 2.0};
  // Row by row, five values to a row. Indices 2 and 14 are empty, so one gap lies inside the first
  // row and one is the very last cell.
  std::vector<float> m_values = {1.5f, 2.25f, c_nan, 4.0f,  5.0f,  6.0f,   7.0f,  8.0f,
                                 9.0f, 10.0f, 11.0f, 12.0f, -3.5f, 1e6f, c_nan};
};

TEST_F(RasterWriter, WritesGridsThatGdalReadsBackExactly) {
  struct Case {
    const char* file;
    bool cog;
    const char* driver;
  };
  // A cloud-optimized file is still opened by the GTiff driver, so both .tif cases expect that
  // name, and only the LAYOUT metadata checked below tells them apart.
  const Case cases[] = {{"dem.tif", false, "GTiff"}, {"cog.tif", true, "GTiff"}, {"dem.asc", false, "AAIGrid"},
                        {"dem.img", false, "HFA"}};
  const tin::Crs crs = tin::Crs::Parse("EPSG:25832");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (m_dir / c.file).string();
    RasterWriteOptions options;
    options.cog = c.cog;
    tin::WriteRaster(path, m_geometry, m_values, crs, options);
    Dataset ds(static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly)));
    ASSERT_TRUE(ds);
    EXPECT_STREQ(ds->GetDriver()->GetDescription(), c.driver);
    if (c.cog) {
      EXPECT_STREQ(ds->GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE"), "COG");
    }
    ASSERT_EQ(ds->GetRasterXSize(), 5);
    ASSERT_EQ(ds->GetRasterYSize(), 3);
    double t[6];
    ASSERT_EQ(ds->GetGeoTransform(t), CE_None);
    EXPECT_EQ(t[0], 500100.0);
    EXPECT_EQ(t[1], 2.0);
    EXPECT_EQ(t[3], 5300050.0);
    // Rows run from north to south, so the row step is the negative cell size.
    EXPECT_EQ(t[5], -2.0);
    ASSERT_NE(ds->GetSpatialRef(), nullptr);
    EXPECT_TRUE(ds->GetSpatialRef()->IsSame(crs.Srs()));
    GDALRasterBand* band = ds->GetRasterBand(1);
    EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
    int hasNoData = 0;
    EXPECT_EQ(band->GetNoDataValue(&hasNoData), tin::c_rasterNoData);
    EXPECT_TRUE(hasNoData);
    std::vector<float> read(m_values.size());
    ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 5, 3, read.data(), 5, 3, GDT_Float32, 0, 0, nullptr), CE_None);
    // NaN compares unequal to everything, itself included, so empty cells need their own branch;
    // the other cells must match exactly, also after the text form of the .asc file.
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (std::isnan(m_values[i]))
        EXPECT_EQ(read[i], tin::c_rasterNoData) << i;
      else
        EXPECT_EQ(read[i], m_values[i]) << i;
    }
  }
}

TEST_F(RasterWriter, MovesTheNodataValueOffARealCellAndWritesWithoutCrs) {
  // A measured cell that equals the usual nodata value would read back as empty. The writer must
  // therefore declare another value for the file, here the lowest float, which no cell of this
  // grid holds.
  m_values[0] = static_cast<float>(tin::c_rasterNoData);
  const std::string path = (m_dir / "dem.tif").string();
  tin::WriteRaster(path, m_geometry, m_values, tin::Crs());
  Dataset ds(static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly)));
  ASSERT_TRUE(ds);
  EXPECT_EQ(ds->GetSpatialRef(), nullptr);
  EXPECT_EQ(ds->GetRasterBand(1)->GetNoDataValue(), std::numeric_limits<float>::lowest());
}

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rows handed on a few at a time make the file WriteRaster makes, byte for
// byte; a real cell equal to the nodata value, met in any strip, stops the
// stream and leaves nothing behind.
TEST_F(RasterWriter, StreamWritesTheSameFileOrStopsAtTheNodataValue) {
  // 600 rows are enough for several calls of Advance before Commit. Multiples of 0.25 up to
  // 1049.75 are exact in a float, and each eleventh cell from index 3 on is empty.
  const RasterGeometry g{7, 600, 500100.0, 5300050.0, 2.0};
  std::vector<float> values(7 * 600);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 11 == 3 ? c_nan : 0.25f * static_cast<float>(i);
  const tin::Crs crs = tin::Crs::Parse("EPSG:25832");
  for (const char* file : {"dem.tif", "dem.asc"}) {
    SCOPED_TRACE(file);
    const std::string whole = (m_dir / ("whole-" + std::string(file))).string();
    const std::string streamed = (m_dir / file).string();
    tin::WriteRaster(whole, g, values, crs);
    {
      tin::RasterStream stream(streamed, g, crs);
      // Advance gets the whole array and the number of leading rows that are ready. The counts run
      // 0, 70, ..., 560, so the first call offers nothing and the last 40 rows are left for
      // Commit.
      for (int rows = 0; rows < g.rows; rows += 70) EXPECT_TRUE(stream.Advance(values, rows));
      stream.Commit(values);
    }
    EXPECT_EQ(Bytes(streamed), Bytes(whole));
  }
  // Rows 3 and 300 are among the 560 rows announced, so Advance must return false for them. Row
  // 599 is announced by no call, so every Advance succeeds and Commit has to throw.
  for (const int row : {3, 300, 599}) {
    SCOPED_TRACE(row);
    std::vector<float> held = values;
    held[static_cast<std::size_t>(row) * 7 + 2] = static_cast<float>(tin::c_rasterNoData);
    const std::filesystem::path path = m_dir / "held.tif";
    {
      tin::RasterStream stream(path.string(), g, crs);
      bool usable = true;
      for (int rows = 0; rows < g.rows && usable; rows += 70) usable = stream.Advance(held, rows);
      EXPECT_EQ(usable, row >= 512);  // the last strip is only written by Commit
      if (usable) {
        EXPECT_THROW(stream.Commit(held), tin::Error);
      }
    }
    // The check stands after the inner block because the stream's destructor must have run by
    // then, whether Advance or Commit met the value.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(RasterWriter, RefusesBadRequestsAndLeavesNothingBehind) {
  struct Case {
    const char* file;
    bool cog;
    std::size_t values;
    const char* message;
  };
  const Case cases[] = {
      {"dem.foo", false, 15, "no raster format writes '.foo' files"},
      {"dem.asc", true, 15, "--cog needs a .tif output"},
      {"dem.tif", false, 14, "the grid holds 14 values for 5 x 3 cells"},
      {"missing/dem.tif", false, 15, "cannot create a temporary directory beside it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RasterWriteOptions options;
    options.cog = c.cog;
    const std::string path = (m_dir / c.file).string();
    try {
      // The span is cut to c.values elements, so the third case passes 14 values for 15 cells
      // while the others pass the full grid.
      tin::WriteRaster(path, m_geometry, std::span<const float>(m_values).first(c.values), tin::Crs(), options);
      ADD_FAILURE() << "written";
    } catch (const tin::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind with position 0 matches only at the start, so the message has to begin with the
      // output path.
      EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
    }
    EXPECT_TRUE(Entries().empty());
  }
  RasterWriteOptions png;
  png.format = "PNG";  // cannot hold float32
  EXPECT_THROW(tin::WriteRaster((m_dir / "dem.png").string(), m_geometry, m_values, tin::Crs(), png), tin::Error);
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
