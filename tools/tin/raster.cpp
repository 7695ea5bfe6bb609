// Hillshade, colour ramp and line drawing for `tin render`.
//
// Shading uses Horn's weighted 3×3 gradient and the Lambert term n·L of the
// surface normal with the light direction. The multidirectional mode mixes
// four lights from the north-west quadrant, each weighted by sin² of the
// angle between its azimuth and the slope's aspect, so every slope is lit
// across by some light and no valley side sinks into black; the weights sum
// to 2, hence the halving.
//
// Shade brightens or darkens relative to flat ground (n·L = sin(altitude)),
// so flat lowlands show the ramp's own colour.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

namespace tin {

namespace {

// Turns a grid of elevations into a shaded, coloured picture and draws lines over it. RenderRelief
// takes the shade of each cell from ComputeHillshade and its colour from HypsometricColour, then
// multiplies the two; DrawPolyline maps world points into the same grid's pixels, clips each
// segment and passes it to one of two line drawers. NaN marks a cell without a value throughout:
// it is skipped by the range, stays NaN in the shade and shows the background. Row 0 is the
// northern edge, so y falls as the row number grows.
constexpr double c_degree = std::numbers::pi / 180.0;

struct Light {
  double x, y, z;
};

// Unit vector towards the light, x east, y north, z up, with the azimuth clockwise from north;
// hence sine goes with x and cosine with y. Azimuth 315 and altitude 45 give about (-0.5, 0.5,
// 0.71).
Light LightFrom(double azimuthDegrees, double altitudeDegrees) {
  const double az = azimuthDegrees * c_degree;
  const double alt = altitudeDegrees * c_degree;
  return {std::sin(az) * std::cos(alt), std::cos(az) * std::cos(alt), std::sin(alt)};
}

// p and q are the slopes to the east and to the north, and light must have unit length. Slopes
// facing away from the light give 0 rather than a negative shade; flat ground gives light.z.
double Lambert(double p, double q, const Light& light) {
  // Normal of z = p·x + q·y is (−p, −q, 1), normalised.
  const double v = (-p * light.x - q * light.y + light.z) / std::sqrt(1.0 + p * p + q * q);
  return v > 0.0 ? v : 0.0;
}

}  // namespace

// xmin and ymax are the outer corner of the top left cell, not its centre. The cells start as NaN,
// so those never filled count as having no value.
ElevationGrid::ElevationGrid(int columns, int rows, double xmin, double ymax, double cellSize)
    : m_columns(columns), m_rows(rows), m_xmin(xmin), m_ymax(ymax), m_cellSize(cellSize) {
  if (columns <= 0 || rows <= 0 ||
      static_cast<std::int64_t>(columns) * rows > RgbImage::c_maxPixels)
    throw Error("grid size " + std::to_string(columns) + "x" + std::to_string(rows) +
                " is out of range");
  // The negated comparison also catches a NaN cell size.
  if (!(cellSize > 0.0) || !std::isfinite(cellSize) || !std::isfinite(xmin) ||
      !std::isfinite(ymax))
    throw Error("grid geometry is not finite and positive");
  m_z.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows),
             std::numeric_limits<float>::quiet_NaN());
}

ElevationGrid ElevationGrid::ForExtent(double xmin, double ymin, double xmax, double ymax,
                                       int width, int height) {
  if (!(xmax > xmin) || !(ymax > ymin) || !std::isfinite(xmax - xmin) ||
      !std::isfinite(ymax - ymin))
    throw Error("the extent to render is empty");
  if (width <= 0 || height <= 0) throw Error("image size must be positive");
  // The larger of the two cell sizes makes the whole extent fit with square cells, and centring
  // shares out the spare room. An extent of 1000 by 500 in 100x100 pixels gets cells of 10 and a
  // margin of 250 above and below.
  const double cell = std::max((xmax - xmin) / width, (ymax - ymin) / height);
  const double cx = 0.5 * (xmin + xmax);
  const double cy = 0.5 * (ymin + ymax);
  return ElevationGrid(width, height, cx - 0.5 * width * cell, cy + 0.5 * height * cell, cell);
}

// Keeps the extent's proportions: 1000 by 500 at width 800 gives 400. A flat or inverted extent
// has no usable ratio and falls back to a square; very long or thin ones are held to 1 to 16384
// rows.
int ElevationGrid::HeightForWidth(double xmin, double ymin, double xmax, double ymax, int width) {
  if (!(xmax > xmin) || !(ymax > ymin)) return std::max(width, 1);
  const double h = std::round(width * (ymax - ymin) / (xmax - xmin));
  return static_cast<int>(std::clamp(h, 1.0, 16384.0));
}

std::pair<float, float> ElevationGrid::Range() const {
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (float z : m_z) {
    if (std::isnan(z)) continue;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  // The infinities are still crossed only when no cell had a value; RenderRelief relies on the NaN
  // pair to notice that.
  if (lo > hi) return {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
  return {lo, hi};
}

std::vector<float> ComputeHillshade(const ElevationGrid& grid, const ShadeOptions& options) {
  const int nc = grid.Columns();
  const int nr = grid.Rows();
  std::vector<float> shade(static_cast<std::size_t>(nc) * static_cast<std::size_t>(nr),
                           std::numeric_limits<float>::quiet_NaN());
  // Each side of the 3x3 window has weights 1, 2, 1, summing to 4, and the sides lie two cells
  // apart, hence 8 cell sizes. A plane rising 1 per cell of size 1 gives a weighted difference of
  // 8 and so a slope of 1.
  const double scale = options.zExaggeration / (8.0 * grid.CellSize());
  const Light single = LightFrom(options.azimuthDegrees, options.altitudeDegrees);
  const double multiAzimuth[4] = {225.0, 270.0, 315.0, 360.0};
  Light multi[4];
  for (int k = 0; k < 4; ++k) multi[k] = LightFrom(multiAzimuth[k], options.altitudeDegrees);

  for (int r = 0; r < nr; ++r) {
    for (int c = 0; c < nc; ++c) {
      const float e = grid.At(c, r);
      if (std::isnan(e)) continue;
      auto raw = [&](int dc, int dr) -> float {
        const int cc = c + dc, rr = r + dr;
        if (cc < 0 || rr < 0 || cc >= nc || rr >= nr) return std::numeric_limits<float>::quiet_NaN();
        return grid.At(cc, rr);
      };
      // A missing neighbour (off the grid, no value) is extrapolated through
      // the centre from the opposite one, so edges of a plane stay planar;
      // with both missing the centre stands in (no slope that way).
      auto z = [&](int dc, int dr) -> double {
        const float v = raw(dc, dr);
        if (!std::isnan(v)) return v;
        const float opposite = raw(-dc, -dr);
        // With 10 at the centre and 8 opposite, the missing neighbour becomes 12.
        return std::isnan(opposite) ? e : 2.0 * e - opposite;
      };
      const double a = z(-1, -1), b = z(0, -1), cz = z(1, -1);
      const double d = z(-1, 0), f = z(1, 0);
      const double g = z(-1, 1), h = z(0, 1), i = z(1, 1);
      const double p = ((cz + 2 * f + i) - (a + 2 * d + g)) * scale;  // dz/dx, east
      const double q = ((a + 2 * b + cz) - (g + 2 * h + i)) * scale;  // dz/dy, north
      double value;
      if (options.mode == HillshadeMode::Single) {
        value = Lambert(p, q, single);
      } else {
        // East comes first in atan2 because azimuths run clockwise from north. A slope falling
        // east has aspect 90 degrees, and the four lights then weigh 0.5, 0, 0.5 and 1. On flat
        // ground the aspect is arbitrary, but all lights give the same term there and the weights
        // still sum to 2.
        const double aspect = std::atan2(-p, -q);  // downslope azimuth
        value = 0.0;
        for (int k = 0; k < 4; ++k) {
          const double s = std::sin(aspect - multiAzimuth[k] * c_degree);
          value += s * s * Lambert(p, q, multi[k]);
        }
        value *= 0.5;
      }
      shade[static_cast<std::size_t>(r) * static_cast<std::size_t>(nc) +
            static_cast<std::size_t>(c)] = static_cast<float>(value);
    }
  }
  return shade;
}

Rgb HypsometricColour(double t) {
  struct Stop {
    double t;
    double r, g, b;
  };
  static const Stop stops[] = {
      {0.00, 46, 120, 84},   {0.15, 94, 158, 92},   {0.32, 168, 194, 120},
      {0.50, 222, 214, 150}, {0.66, 201, 163, 106}, {0.80, 160, 118, 84},
      {0.92, 176, 168, 160}, {1.00, 248, 248, 248},
  };
  // NaN also ends up at 0 here, so the cast to a byte below gets a value in range.
  if (!(t > 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  // k is the upper stop of the interval; starting at 1 keeps k - 1 valid. For t = 0.41 it stops at
  // 3 (0.32 to 0.50), u is 0.5 and red becomes 195.
  std::size_t k = 1;
  while (k + 1 < std::size(stops) && t > stops[k].t) ++k;
  const Stop& lo = stops[k - 1];
  const Stop& hi = stops[k];
  const double u = (t - lo.t) / (hi.t - lo.t);
  auto mix = [u](double x, double y) { return static_cast<std::uint8_t>(x + (y - x) * u + 0.5); };
  return {mix(lo.r, hi.r), mix(lo.g, hi.g), mix(lo.b, hi.b)};
}

RgbImage RenderRelief(const ElevationGrid& grid, const ShadeOptions& options, float zmin,
                      float zmax) {
  // Equal, reversed or NaN limits all mean "take the range from the grid".
  if (!(zmin < zmax)) std::tie(zmin, zmax) = grid.Range();
  // A level grid has no span; 1 avoids dividing by zero and gives every cell the lowest colour.
  const double span = (zmin < zmax) ? static_cast<double>(zmax) - zmin : 1.0;
  const double base = std::isnan(zmin) ? 0.0 : zmin;
  const std::vector<float> shade = ComputeHillshade(grid, options);
  // The floor keeps the division below bounded when the light is at or near the horizon; it takes
  // effect under about 2.9 degrees.
  const double flat = std::max(std::sin(options.altitudeDegrees * c_degree), 0.05);
  const double strength = std::clamp(options.shadeStrength, 0.0, 1.0);

  RgbImage image(grid.Columns(), grid.Rows(), options.background);
  for (int r = 0; r < grid.Rows(); ++r) {
    std::uint8_t* row = image.Row(r);
    for (int c = 0; c < grid.Columns(); ++c) {
      const float z = grid.At(c, r);
      if (std::isnan(z)) continue;
      const Rgb colour = HypsometricColour((z - base) / span);
      const double s = shade[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.Columns()) +
                             static_cast<std::size_t>(c)];
      // At strength 0 the ramp colour is unchanged. At strength 0.5, a slope with s = 0.35 against
      // flat = 0.7 gets the factor 0.75.
      const double factor = (1.0 - strength) + strength * (s / flat);
      auto lit = [factor](std::uint8_t v) {
        // Slopes turned to the light have factors above 1, so the clamp must come before the cast:
        // converting a double beyond the byte's range is undefined.
        return static_cast<std::uint8_t>(std::clamp(v * factor + 0.5, 0.0, 255.0));
      };
      row[3 * c] = lit(colour.r);
      row[3 * c + 1] = lit(colour.g);
      row[3 * c + 2] = lit(colour.b);
    }
  }
  return image;
}

namespace {

// Liang–Barsky clipping of the segment to [lo, hi] on both axes; false when
// nothing is left.
bool Clip(double& x0, double& y0, double& x1, double& y1, double xlo, double ylo, double xhi,
          double yhi) {
  // t0 and t1 bound the part of the segment still inside, as fractions of its length; each edge
  // can only narrow it.
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - xlo, xhi - x0, y0 - ylo, yhi - y0};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this edge: either wholly outside it or not limited by it.
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    // A negative p means the segment enters across this edge, a positive one that it leaves. From
    // x = -5 to 5 with xlo = -1, t is 0.4 and the start moves to -1.
    if (p[k] < 0.0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The new start is held aside because the new end is still computed from the old x0 and y0.
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  return true;
}

void Bresenham(RgbImage& image, double fx0, double fy0, double fx1, double fy1,
               const LineStyle& style) {
  int x0 = static_cast<int>(std::lround(fx0)), y0 = static_cast<int>(std::lround(fy0));
  const int x1 = static_cast<int>(std::lround(fx1)), y1 = static_cast<int>(std::lround(fy1));
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // dy is kept negative, so err holds the balance of both axes and one loop serves all directions.
  // From (0,0) to (3,1) the pixels are (0,0), (1,0), (2,1), (3,1), each blended once.
  int err = dx + dy;
  while (true) {
    image.Blend(x0, y0, style.colour, style.opacity);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Xiaolin Wu's anti-aliased line between pixel-centre coordinates.
void Wu(RgbImage& image, double x0, double y0, double x1, double y1, const LineStyle& style) {
  // Swapping the axes of a steep line keeps the gradient within -1 to 1, so one step per x leaves
  // no gaps; plot swaps them back.
  const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  auto plot = [&](int x, int y, double w) {
    if (steep) image.Blend(y, x, style.colour, style.opacity * w);
    else image.Blend(x, y, style.colour, style.opacity * w);
  };
  const double dx = x1 - x0;
  // After the swap dx is 0 only for a segment of no length, whose coverage comes out as 0 anyway.
  const double gradient = dx == 0.0 ? 1.0 : (y1 - y0) / dx;
  const int xs = static_cast<int>(std::lround(x0));
  const int xe = static_cast<int>(std::lround(x1));
  for (int x = xs; x <= xe; ++x) {
    // Coverage of the end pixels scales with the part of the pixel the
    // segment spans, so joined segments do not double up at the joints.
    double cover = 1.0;
    // A joint at 2.2 gives pixel 2 a share of 0.3 from the segment starting there and 0.7 from the
    // one ending there.
    if (x == xs) cover = std::clamp(xs + 0.5 - x0, 0.0, 1.0);
    if (x == xe) cover = std::min(cover, std::clamp(x1 - (xe - 0.5), 0.0, 1.0));
    if (xs == xe) cover = std::clamp(x1 - x0, 0.0, 1.0);
    const double y = y0 + gradient * (x - x0);
    // floor, not truncation, since y may be negative just off the image. At y = 3.25, row 3 gets
    // 0.75 of the coverage and row 4 gets 0.25.
    const double yf = std::floor(y);
    const double frac = y - yf;
    plot(x, static_cast<int>(yf), (1.0 - frac) * cover);
    plot(x, static_cast<int>(yf) + 1, frac * cover);
  }
}

}  // namespace

void DrawPolyline(RgbImage& image, const ElevationGrid& grid, std::span<const WorldPoint> line,
                  const LineStyle& style) {
  const double inv = 1.0 / grid.CellSize();
  // The half pixel moves the origin from the corner of the first cell to its centre, where the
  // line drawers expect whole numbers.
  auto px = [&](const WorldPoint& p) { return (p.x - grid.Xmin()) * inv - 0.5; };
  auto py = [&](const WorldPoint& p) { return (grid.Ymax() - p.y) * inv - 0.5; };
  for (std::size_t i = 1; i < line.size(); ++i) {
    double x0 = px(line[i - 1]), y0 = py(line[i - 1]);
    double x1 = px(line[i]), y1 = py(line[i]);
    // A non-finite point breaks the line: both segments touching it are dropped, the rest are
    // drawn.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
      continue;
    // The box reaches one pixel past the image so that lines just outside still tint the border
    // pixels. Clipping also keeps the coordinates within int for lround and the drawing loops
    // short, however far away the points lie.
    if (!Clip(x0, y0, x1, y1, -1.0, -1.0, image.Width(), image.Height())) continue;
    if (style.antialias) Wu(image, x0, y0, x1, y1, style);
    else Bresenham(image, x0, y0, x1, y1, style);
  }
}

}  // namespace tin
