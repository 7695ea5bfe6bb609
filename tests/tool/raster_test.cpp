#include "raster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tin::ElevationGrid;

// A plane z = a·x + b·y sampled on the grid.
ElevationGrid Plane(double a, double b, int n = 16, double cell = 10.0) {
  ElevationGrid grid(n, n, 0.0, n * cell, cell);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      grid.Set(c, r, static_cast<float>(a * grid.CellX(c) + b * grid.CellY(r)));
  return grid;
}

TEST(ElevationGrid, ForExtentKeepsTheBoxWholeAndCentred) {
  const auto grid = ElevationGrid::ForExtent(100, 200, 300, 300, 400, 400);
  EXPECT_EQ(grid.Columns(), 400);
  EXPECT_EQ(grid.Rows(), 400);
  EXPECT_DOUBLE_EQ(grid.CellSize(), 0.5);
  EXPECT_DOUBLE_EQ(grid.Xmin(), 100);
  EXPECT_DOUBLE_EQ(grid.Ymax(), 350);  // 100 units of margin split above and below
  EXPECT_DOUBLE_EQ(grid.CellX(0), 100.25);
  EXPECT_DOUBLE_EQ(grid.CellY(0), 349.75);
  EXPECT_EQ(ElevationGrid::HeightForWidth(100, 200, 300, 300, 400), 200);
  EXPECT_THROW(ElevationGrid::ForExtent(0, 0, 0, 1, 10, 10), tin::Error);
}

TEST(Hillshade, FollowsTheLightOnPlanes) {
  tin::ShadeOptions single;
  single.mode = tin::HillshadeMode::Single;
  struct Case {
    const char* name;
    double a, b;
    double expected;  // n·L for the single light at 315°, 45°
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {"flat", 0, 0, s},
      // Facing north-west (rising to the south-east), slope 45°: lit head on.
      {"towards the light", s, -s, 1.0},
      // Facing south-east: the light grazes at 0 or below.
      {"away from the light", -s, s, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shade = tin::ComputeHillshade(Plane(c.a, c.b), single);
    EXPECT_NEAR(shade[8 * 16 + 8], c.expected, 1e-5);
    EXPECT_NEAR(shade[0], c.expected, 1e-5);  // edges replicate, so a plane stays a plane
  }
  // Multidirectional shading of flat ground equals the single light's.
  tin::ShadeOptions multi;
  multi.mode = tin::HillshadeMode::Multidirectional;
  EXPECT_NEAR(tin::ComputeHillshade(Plane(0, 0), multi)[5], s, 1e-6);
  // On a slope facing the single light, the mix is softer: lit, but less.
  const float mixed = tin::ComputeHillshade(Plane(s, -s), multi)[8 * 16 + 8];
  EXPECT_GT(mixed, 0.3f);
  EXPECT_LT(mixed, 1.0f);
}

TEST(Hillshade, NoValueCellsStayEmpty) {
  auto grid = Plane(0.1, 0.2, 4);
  grid.Set(1, 1, std::nanf(""));
  const auto shade = tin::ComputeHillshade(grid, tin::ShadeOptions{});
  EXPECT_TRUE(std::isnan(shade[1 * 4 + 1]));
  EXPECT_FALSE(std::isnan(shade[1 * 4 + 2]));
}

TEST(RenderRelief, ColoursByElevationWithBackground) {
  ElevationGrid grid(3, 1, 0.0, 1.0, 1.0);
  grid.Set(0, 0, 0.0f);
  grid.Set(2, 0, 100.0f);
  tin::ShadeOptions options;
  options.shadeStrength = 0.0;  // colour only
  options.background = {1, 2, 3};
  const auto image = tin::RenderRelief(grid, options);
  EXPECT_EQ(image.Get(0, 0), tin::HypsometricColour(0.0));
  EXPECT_EQ(image.Get(1, 0), (tin::Rgb{1, 2, 3}));
  EXPECT_EQ(image.Get(2, 0), tin::HypsometricColour(1.0));
  EXPECT_NE(tin::HypsometricColour(0.0), tin::HypsometricColour(0.5));
  EXPECT_EQ(tin::HypsometricColour(-3.0), tin::HypsometricColour(0.0));
}

TEST(DrawPolyline, MapsWorldCoordinatesToPixels) {
  const auto grid = ElevationGrid::ForExtent(0, 0, 100, 100, 100, 100);
  for (bool antialias : {true, false}) {
    SCOPED_TRACE(antialias ? "Wu" : "Bresenham");
    tin::RgbImage image(100, 100, {255, 255, 255});
    tin::LineStyle style;
    style.colour = {0, 0, 0};
    style.opacity = 1.0;
    style.antialias = antialias;
    // A horizontal line through the centres of row 89 (y = 10.5), from
    // x = 10.5 to 50.5; and a line far outside, which must be clipped away.
    const tin::WorldPoint line[] = {{10.5, 10.5}, {50.5, 10.5}, {1e12, -1e12}};
    tin::DrawPolyline(image, grid, line, style);
    EXPECT_EQ(image.Get(30, 89), (tin::Rgb{0, 0, 0}));
    EXPECT_EQ(image.Get(30, 88), (tin::Rgb{255, 255, 255}));
    EXPECT_EQ(image.Get(5, 89), (tin::Rgb{255, 255, 255}));
    EXPECT_EQ(image.Get(70, 89), (tin::Rgb{255, 255, 255}));
  }
}

}  // namespace
