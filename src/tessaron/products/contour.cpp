// Contour tracing.
//
// Elevation tree. Each level holds the triangles that span it and are still
// to be crossed. A triangle enters the tree at the lowest level whose working
// elevation (level + eps) lies in (min z, max z]; when a contour of that level
// crosses it, it is carried over to the next level if it spans that one too.
// Each level's list is therefore complete by the time the level is traced,
// and the list of a finished level is released at once: the whole run
// examines every triangle once per level it spans, never once per level.
//
// Tracing. A contour segment crosses a triangle between the two sides whose
// elevation range contains the working elevation w (a mask of sides, bit k-1
// for side k). From the start triangle the line is followed through the exit
// side into the neighbour, whose other spanned side is the next exit, and so
// on until it meets a triangle already crossed at this level (the line has
// closed), a boundary (hull, outside the data area, outside the box) or a
// triangle it cannot leave (a single spanned side next to a node without
// elevation, or all three sides spanned because a node lies exactly at w).
// An open line that did not start on a boundary is then traced again from
// the start triangle in the other direction as a second part. Every step
// marks the triangle it leaves, and a marked triangle is never entered again,
// so a part takes at most one step per triangle.
//
// Vertex records. `vertices` holds (1e9, level), (1e9, A), the A vertices of
// the first part, then either (-1e9, w), (1e9, B) and the B vertices of the
// second part, or two (0, 0) records; two (0, 0) records end the contour.
#include "tessaron/products/contour.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/locate_internal.h"
#include "tessaron/products/selection.h"

namespace {
constexpr double c_headerMark = 1e9;
constexpr double c_secondPartMark = -1e9;
constexpr double c_secondPartTest = -999999998.0;
// ε grows by tenfold steps until hi + ε differs from hi; 330 steps pass the
// whole double range, so a non-finite hi cannot hold the loop.
constexpr int c_maxEpsilonSteps = 330;
inline bool SamePlace(const DDpoint& a, const DDpoint& b) { return a.x == b.x && a.y == b.y; }

// The triangle tests on its nodes' elevations z[0..2], once read.
// The least and greatest elevation but nodata; false with fewer than two.
bool MinMaxOf(const float z[3], float nodata, float* minZ, float* maxZ) {
  int valid = 0;
  for (int k = 0; k < 3; ++k) {
    const float v = z[k];
    if (v == nodata) continue;
    if (valid == 0) {
      *minZ = *maxZ = v;
    } else {
      *minZ = std::min(*minZ, v);
      *maxZ = std::max(*maxZ, v);
    }
    ++valid;
  }
  return valid >= 2;
}

bool EdgeSpans(float zA, float zB, double e, float nodata) {
  if (zA == nodata || zB == nodata) return false;
  const double a = zA, b = zB;
  return a <= b ? (a <= e && e <= b) : (b <= e && e <= a);
}

// The sides whose elevation range holds e, bit k - 1 for side k.
int SpanMaskOf(const float z[3], double e, float nodata) {
  int mask = 0;
  if (EdgeSpans(z[2], z[0], e, nodata)) mask |= 1;  // side 1: node 3 -> node 1
  if (EdgeSpans(z[0], z[1], e, nodata)) mask |= 2;  // side 2: node 1 -> node 2
  if (EdgeSpans(z[1], z[2], e, nodata)) mask |= 4;  // side 3: node 2 -> node 3
  return mask;
}
}  // namespace

TinContour::TinContour(Tessaron* engine)
    : engine(engine),
      elevationEpsilon(1e-10),
      firstLevel(0),
      interval(0),
      vertexArrayReady(0),
      levelCount(0),
      partCount(0),
      firstPartCount(0),
      open(0),
      triangleCount(0),
      keepTree(0),
      rolled(0),
      headerIndex(0),
      lastIndex(0),
      levelIndex(0),
      currentLevel(0),
      tree(nullptr),
      used(nullptr),
      qualified(nullptr),
      lastVertex{0, 0},
      branchPosition(1),
      treeCapacity(0),
      handedOut(false),
      levelsAsked(0) {}

TinContour::~TinContour() { PostContouring(); }

// ---------------------------------------------------------------------------
// Environment

int TinContour::SetEnvironment(TINCNT_EnvType key, void* value) {
  if (key == TINCNT_Ignored) return 1;
  if (value == nullptr) return 0;
  switch (key) {
    case TINCNT_KeepTree:
      keepTree = *static_cast<int32_t*>(value);
      return 1;
    case TINCNT_Interval:
      interval = *static_cast<double*>(value);
      return 1;
    case TINCNT_FirstLevel:
      firstLevel = *static_cast<double*>(value);
      return 1;
    case TINCNT_LevelCount: {
      // More levels than the tree holds would send the tracing beyond it.
      const int32_t n = *static_cast<int32_t*>(value);
      if (n < 0 || n > treeCapacity) return 0;
      levelCount = n;
      return 1;
    }
    default:
      return 0;
  }
}

int TinContour::GetEnvironment(TINCNT_EnvType key, void* value) {
  if (key == TINCNT_Ignored) return 1;
  if (value == nullptr) return 0;
  switch (key) {
    case TINCNT_KeepTree:
      *static_cast<int32_t*>(value) = keepTree;
      return 1;
    case TINCNT_Interval:
      *static_cast<double*>(value) = interval;
      return 1;
    case TINCNT_FirstLevel:
      *static_cast<double*>(value) = firstLevel;
      return 1;
    case TINCNT_LevelCount:
      *static_cast<int32_t*>(value) = levelCount;
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Levels

TinContour::Range TinContour::ElevationRange() const {
  const float f = engine->m_zFactor;
  const float lo = engine->m_zMin, hi = engine->m_zMax;
  if (f == 1.0f || lo > hi) return Range{lo, hi};
  if (f < 0) return Range{hi * f, lo * f};
  return Range{lo * f, hi * f};
}

void TinContour::ComputeEpsilon() {
  const double hi = ElevationRange().hi;
  elevationEpsilon = 1e-10;
  for (int k = 0; k < c_maxEpsilonSteps && hi + elevationEpsilon == hi; ++k) elevationEpsilon *= 10;
}

namespace {
// The value floored to six significant digits.
double SixDigitFloor(double v) {
  if (v == 0) return 0;
  if (!std::isfinite(v)) return v;
  const int e = 5 - static_cast<int>(std::floor(std::log10(static_cast<float>(std::fabs(v)))));
  const double scale = std::pow(10.0, e);
  const double scaled = std::floor(v * scale);
  if (!(std::fabs(scaled) < 2147483647.0)) return v;
  return static_cast<int32_t>(scaled) / scale;
}
}  // namespace

int TinContour::CheckBase(double base) {
  const Range r = ElevationRange();
  if (base > SixDigitFloor(r.hi)) return 1;
  if (base + elevationEpsilon > SixDigitFloor(r.lo)) return 2;
  if (SixDigitFloor(r.lo) > base) return 3;
  return 4;
}

int TinContour::MakeElevationTree(int count) {
  DestroyElevationTree();
  if (count <= 0 || count > c_maxLevels) return 0;
  tree = new TriElev[count];
  for (int i = 0; i < count; ++i) tree[i] = TriElev{0, 0.0, nullptr};
  treeCapacity = count;
  return 1;
}

int TinContour::CreateElevationTree(double base) {
  const Range r = ElevationRange();
  const double lo = r.lo, hi = r.hi;
  if (!(interval > 0) || !std::isfinite(interval) || !std::isfinite(base) || !std::isfinite(lo) ||
      !std::isfinite(hi))
    return 0;
  double d;
  switch (CheckBase(base)) {
    case 1:
    case 2:
      base = base - std::trunc((base - lo) / interval) * interval;
      d = hi - base;
      break;
    case 3: {
      // Stepping up one interval at a time could take for ever: jump, then
      // settle on the first level at or above lo - eps.
      const double steps = std::floor((lo - elevationEpsilon - base) / interval);
      if (steps > 0) base += steps * interval;
      for (int k = 0; k < 4 && base < lo - elevationEpsilon; ++k) base += interval;
      d = hi - lo;
      break;
    }
    default:
      return 0;
  }
  if (base - elevationEpsilon > hi) return 0;
  const double entries = std::floor(d / interval + 0.5) + 2;
  levelsAsked = entries;
  if (!(entries >= 1) || entries > c_maxLevels) return 0;
  if (!MakeElevationTree(static_cast<int>(entries))) return 0;
  firstLevel = base + elevationEpsilon;
  // Levels are base + i * interval rather than a running sum, so the n-th
  // level does not collect n roundings.
  int n = 0;
  for (; n < treeCapacity; ++n) {
    const double level = base + n * interval;
    if (!(level <= hi + elevationEpsilon)) break;
    tree[n] = TriElev{0, level, nullptr};
  }
  levelCount = n;
  if (n == 0) {
    DestroyElevationTree();
    return 0;
  }
  return 1;
}

bool TinContour::MinMaxTriElev(int32_t t, float* minZ, float* maxZ) {
  float z[3];
  engine->GetTriangleNodeZs(t, &z[0], &z[1], &z[2]);
  return MinMaxOf(z, engine->m_nodataZ, minZ, maxZ);
}

int32_t TinContour::TriangleToElevIdx(int32_t t) {
  float mn, mx;
  if (levelCount <= 0 || !MinMaxTriElev(t, &mn, &mx)) return 0;
  if (tree[0].elevation > mx || mn > tree[levelCount - 1].elevation) return 0;
  const double a = std::floor((mn - firstLevel) / interval);
  const double b = std::floor((mx - firstLevel) / interval);
  // The lowest 0-based level j with level + eps in (min, max]: j = a + 1,
  // which must also be <= b. A triangle reaching below the first level
  // starts at the first level.
  const double j = std::max(a + 1, 0.0);
  if (!(b >= j) || j >= levelCount) return 0;
  return static_cast<int32_t>(j) + 1;
}

void TinContour::AppendToBranch(int32_t index, int32_t t) {
  TriElev& branch = tree[index];
  if (branch.triangles == nullptr) branch.triangles = new TinArray<int32_t>();
  branch.triangles->PutElement(t, branch.count + 1);
  ++branch.count;
}

void TinContour::PutTrisIntoTree() {
  const int n = engine->m_triangleCount;
  for (int t = 1; t <= n; ++t) {
    used->ResetBit(t);
    const int32_t i = TriangleToElevIdx(t);
    if (i != 0) AppendToBranch(i - 1, t);
  }
}

void TinContour::GrowElevationTreeFromList(const double* levels) {
  const int n = engine->m_triangleCount;
  const double eps = elevationEpsilon;
  for (int t = 1; t <= n; ++t) {
    used->ResetBit(t);
    float mn, mx;
    if (!MinMaxTriElev(t, &mn, &mx) || mx < levels[0] || mn > levels[levelCount - 1]) continue;
    // The first level at or above the triangle's minimum, then upwards while
    // the levels still lie within its range.
    int i = static_cast<int>(std::partition_point(levels, levels + levelCount,
                                                  [&](double l) { return l + eps < mn; }) -
                             levels);
    for (; i < levelCount && levels[i] + eps <= mx; ++i)
      if (IsTriSpanElev(t, levels[i] + eps) != 0) {
        AppendToBranch(i, t);
        break;
      }
  }
}

int TinContour::PreContouring(double, double base, XYbox* box) {
  levelsAsked = 0;
  if (engine == nullptr) return 0;
  ComputeEpsilon();
  vertexArrayReady = 0;
  CreateTrianglesBit(box != nullptr);
  if (keepTree == 0) {
    if (!CreateElevationTree(base)) return 0;
    PutTrisIntoTree();
    levelIndex = 0;
    currentLevel = tree[0].elevation;
  }
  if (box != nullptr) {
    SelectionRec* sel = TIN_CreateBoxSelection(engine, box, nullptr, 0, IsTriangleInBox);
    if (sel != nullptr) {
      // The flood returns its start untested; only overlapping ones qualify.
      for (int32_t t = sel->first(sel); t != 0; t = sel->next(sel)) {
        const TriangleSide c{t, 1};
        if (t >= 1 && t <= engine->m_triangleCount && IsTriangleInBox(sel, &c, &c) != 0) qualified->SetBit(t);
      }
      TIN_DestroySelection(sel);
    }
  }
  return 1;
}

std::vector<double> TinContour::SeriesLevels(double base) {
  levelsAsked = 0;
  std::vector<double> levels;
  if (engine == nullptr) return levels;
  ComputeEpsilon();
  if (CreateElevationTree(base)) {
    levels.reserve(static_cast<size_t>(levelCount));
    for (int i = 0; i < levelCount; ++i) levels.push_back(tree[i].elevation);
  }
  DestroyElevationTree();
  return levels;
}

int TinContour::PreContouringElevList(int count, double* levels) {
  if (engine != nullptr && levels != nullptr && count > 0 && count <= c_maxLevels &&
      std::all_of(levels, levels + count, [](double l) { return std::isfinite(l); }))
    std::sort(levels, levels + count);
  if (!StartLevelList(count, levels)) return 0;
  GrowElevationTreeFromList(levels);
  return 1;
}

// Everything of a list's preparation but filling the branches: the levels
// sorted ascending.
int TinContour::StartLevelList(int count, const double* levels) {
  levelsAsked = count;
  if (engine == nullptr || count <= 0 || levels == nullptr || count > c_maxLevels) return 0;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(levels[i])) return 0;
  ComputeEpsilon();
  vertexArrayReady = 0;
  const Range r = ElevationRange();
  if (levels[0] > r.hi || r.lo > levels[count - 1]) return 0;
  if (!MakeElevationTree(count)) return 0;
  for (int i = 0; i < count; ++i) tree[i] = TriElev{0, levels[i], nullptr};
  levelCount = count;
  CreateTrianglesBit(false);
  levelIndex = 0;
  currentLevel = levels[0];
  return 1;
}

int TinContour::PreContouringGroup(const TinContourGroups& groups, std::size_t group) {
  if (groups.m_engine != engine || group >= groups.GroupCount()) {
    levelsAsked = 0;
    return 0;
  }
  const std::size_t from = groups.m_starts[group];
  const int count = static_cast<int>(groups.m_starts[group + 1] - from);
  if (!StartLevelList(count, groups.m_levels.data() + from)) return 0;
  // Bits left by an earlier preparation; a new generator has none. The
  // list's own pass clears them one by one as it goes.
  used->Reset();
  const int32_t first = static_cast<int32_t>(from);
  for (const std::vector<std::vector<TinContourGroups::Entry>>& part : groups.m_entries)
    for (const TinContourGroups::Entry& e : part[group]) AppendToBranch(e.level - first, e.triangle);
  return 1;
}

double TinContour::PrepareNextElevation() {
  if (tree == nullptr || levelCount <= 0) return FLT_MAX;
  DestroyElevationBranch(levelIndex);
  branchPosition = 1;
  handedOut = false;
  if (levelIndex < levelCount - 1) {
    ++levelIndex;
    currentLevel = tree[levelIndex].elevation;
    return currentLevel;
  }
  return FLT_MAX;
}

void TinContour::RollTriOverToNextElevation(int32_t t) {
  if (tree == nullptr || levelIndex + 1 >= levelCount) return;
  if (IsTriSpanElev(t, tree[levelIndex + 1].elevation + elevationEpsilon) != 0) {
    AppendToBranch(levelIndex + 1, t);
    rolled = 1;
  }
}

void TinContour::DestroyElevationBranch(int32_t index) {
  if (tree == nullptr || used == nullptr || index < 0 || index >= treeCapacity) return;
  TriElev& branch = tree[index];
  for (int32_t i = 1; i <= branch.count; ++i) {
    const int32_t t = branch.triangles->GetElement(i);
    if (used->GetBit(t) != 0) {
      used->ResetBit(t);
    } else if (keepTree == 0 && index == levelIndex && IsQualifiedTriangle(t)) {
      // Never crossed here (flat at the level, or a node exactly on it): it
      // may still span the next level, so it must not drop out of the tree.
      RollTriOverToNextElevation(t);
    }
  }
  delete branch.triangles;
  branch.triangles = nullptr;
  branch.count = 0;
}

void TinContour::DestroyElevationTree() {
  if (tree != nullptr)
    for (int32_t i = 0; i < treeCapacity; ++i) delete tree[i].triangles;
  delete[] tree;
  tree = nullptr;
  treeCapacity = 0;
  levelCount = 0;
  levelIndex = 0;
}

// ---------------------------------------------------------------------------
// Triangle sets

void TinContour::CreateTrianglesBit(bool withBox) {
  triangleCount = engine->m_triangleCount;
  if (used == nullptr) used = new TinBitmap();
  // A box from an earlier preparation must not restrict this one.
  if (withBox) {
    if (qualified == nullptr)
      qualified = new TinBitmap();
    else
      qualified->Reset();
  } else if (qualified != nullptr) {
    delete qualified;
    qualified = nullptr;
  }
}

void TinContour::DestroyTrianglesBit() {
  delete used;
  used = nullptr;
  delete qualified;
  qualified = nullptr;
}

void TinContour::SetTriUsed(int32_t t) { used->SetBit(t); }
bool TinContour::IsTriUsed(int32_t t) const { return used->GetBit(t) != 0; }

bool TinContour::IsQualifiedTriangle(int32_t t) {
  if (t < 1 || t > triangleCount) return false;
  if (qualified != nullptr && qualified->GetBit(t) == 0) return false;
  return !engine->HasOutsideMask(t);
}

void TinContour::MarkTriangle(int32_t t) {
  if (IsTriUsed(t)) return;  // carried over once per level
  SetTriUsed(t);
  if (keepTree == 0) RollTriOverToNextElevation(t);
}

int TinContour::IsFlatTriangle(int32_t triangle) {
  float z1, z2, z3;
  engine->GetTriangleNodeZs(triangle, &z1, &z2, &z3);
  return z1 == z2 && z2 == z3 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Tracing

bool TinContour::ElevInEdge(float zA, float zB, double e) const { return EdgeSpans(zA, zB, e, engine->m_nodataZ); }

int TinContour::IsTriSpanElev(int32_t t, double e) {
  float z[3];
  engine->GetTriangleNodeZs(t, &z[0], &z[1], &z[2]);
  return SpanMaskOf(z, e, engine->m_nodataZ);
}

DDpoint TinContour::InterpolateOnEdge(int nodeA, int nodeB, double w) {
  const double eps = elevationEpsilon;
  const double e = w - eps;
  DDpoint pA = engine->m_tnxy.GetElement(nodeA);
  DDpoint pB = engine->m_tnxy.GetElement(nodeB);
  // The crossing is computed from the edge's lower end (by x, then y), so a
  // side gives the same vertex, to the bit, whichever triangle the line
  // crosses it from and in which direction it is traced: a line traced from
  // another start, or in another TIN holding the same triangles (a tile of a
  // larger set), has the same vertices.
  if (pB.x < pA.x || (pB.x == pA.x && pB.y < pA.y)) {
    std::swap(pA, pB);
    std::swap(nodeA, nodeB);
  }
  const float zA = engine->GetNodeZ(nodeA), zB = engine->GetNodeZ(nodeB);
  if (std::fabs(e - zA) < eps) return pA;
  if (std::fabs(e - zB) < eps) return pB;
  double dz = static_cast<float>(zA - zB);
  if (std::fabs(dz) < eps) dz += eps;
  const double f = (e - zA) / dz;
  return DDpoint{pA.x + (pA.x - pB.x) * f, pA.y + (pA.y - pB.y) * f};
}

void TinContour::AppendVertex(const DDpoint& p) {
  ++lastIndex;
  vertices.PutElement(p, lastIndex);
}

void TinContour::InterpolateCntPoint(const TriangleSide& side, double w) {
  const TriNodes& n = engine->m_tnod.GetElement(side.triangle);
  const int a = n.node[(side.side + 1) % 3];  // node k-1
  const int b = n.node[side.side - 1];        // node k
  const DDpoint v = InterpolateOnEdge(a, b, w);
  if (partCount > 0 && std::fabs(v.x - lastVertex.x) < elevationEpsilon &&
      std::fabs(v.y - lastVertex.y) < elevationEpsilon)
    return;
  AppendVertex(v);
  lastVertex = v;
  ++partCount;
}

int TinContour::FindNextTriSide(const TriangleSide& side, TriangleSide& next) {
  if (side.side < 1 || side.side > 3 || side.triangle < 1) return 0;
  EdgeInfo e;
  engine->GetEdgeInfo(side.triangle, side.side - 1, &e);
  next = TriangleSide{e.triangle, e.side};
  if (e.triangle == 0 || !IsQualifiedTriangle(e.triangle)) return 2;
  if (IsTriUsed(e.triangle)) return 8;
  return 1;
}

int TinContour::PrepareToDoSecondPart(const TriangleSide& start, TriangleSide& cur, TriangleSide& next) {
  MarkTriangle(start.triangle);
  const int status = FindNextTriSide(start, next);
  if (status == 1) {
    cur = next;
    MarkTriangle(cur.triangle);
  }
  return status;
}

int TinContour::GetOneSegment(const TriangleSide& start, double w, TriangleSide& cur, TriangleSide& next, int status,
                              bool& secondPart) {
  switch (status) {
    case 1:
      InterpolateCntPoint(cur, w);
      MarkTriangle(cur.triangle);
      cur = next;
      return 0;
    case 8: {
      InterpolateCntPoint(cur, w);
      MarkTriangle(cur.triangle);
      if (secondPart) return 1;  // only the first part can close a ring
      // Close the ring on the start vertex itself: the exit vertex on the
      // start side, interpolated from its other end, may differ by a
      // rounding, and the duplicate filter would keep the inexact one.
      const DDpoint first = vertices.GetElement(3);
      if (partCount > 1 && std::fabs(lastVertex.x - first.x) < elevationEpsilon &&
          std::fabs(lastVertex.y - first.y) < elevationEpsilon) {
        vertices.PutElement(first, lastIndex);
        lastVertex = first;
      } else {
        AppendVertex(first);
        lastVertex = first;
        ++partCount;
      }
      return 1;
    }
    case 2:
      InterpolateCntPoint(cur, w);
      MarkTriangle(cur.triangle);
      if (open != 0) return 1;
      break;
    case 4:
      MarkTriangle(cur.triangle);
      break;
    default:
      return 1;
  }
  // Second part: from the triangle across the start side, the other way.
  // A line that starts on a boundary has none, and one part is traced once.
  if (secondPart || open != 0) return 1;
  secondPart = true;
  if (PrepareToDoSecondPart(start, cur, next) != 1) return 1;
  vertices.PutElement(DDpoint{c_headerMark, static_cast<double>(partCount)}, headerIndex + 1);
  AppendVertex(DDpoint{c_secondPartMark, w});
  firstPartCount = partCount;
  partCount = 0;
  headerIndex = lastIndex;
  AppendVertex(DDpoint{c_secondPartMark, 0});
  return 0;
}

void TinContour::GetSegments(TriangleSide start, double w, int mask) {
  TriangleSide cur = start, next{0, 0};
  bool secondPart = false;
  // Each step marks a new triangle (a marked one is never entered again), so
  // two passes over the triangles bound both parts together.
  const long maxSteps = 2L * triangleCount + 8;
  for (long step = 0; step < maxSteps; ++step) {
    if (mask == 0) return;
    int status;
    if (mask == 1 || mask == 2 || mask == 4 || mask == 7) {
      // One spanned side: a node without elevation blocks the way on. All
      // three: a node lies exactly at w and no side is the exit; the part
      // ends here rather than guess.
      status = 4;
    } else {
      const int s = (mask - ((mask & 4) != 0 ? 1 : 0)) - cur.side;
      if (s == 0) return;
      if (s < 1 || s > 3 || s == cur.side || (mask & (1 << (s - 1))) == 0) {
        status = 4;  // the entry side is not a spanned side: inconsistent data
      } else {
        cur.side = s;
        status = FindNextTriSide(cur, next);
      }
    }
    const int r = GetOneSegment(start, w, cur, next, status, secondPart);
    if (cur.triangle == 0) return;
    mask = IsTriSpanElev(cur.triangle, w);
    if (r == 1) return;
  }
}

int TinContour::FollowContour(int32_t triangle, double level) {
  if (engine == nullptr || used == nullptr) return 0;
  if (!vertexArrayReady) {
    if (!vertices.IsInitialised()) vertices.ResetPageTable();
    vertexArrayReady = 1;
  }
  // Each contour overwrites the records of the previous one.
  vertices.SetCount(0, false);
  lastIndex = 0;
  AppendVertex(DDpoint{c_headerMark, level});
  AppendVertex(DDpoint{c_headerMark, 0});
  headerIndex = 1;
  partCount = firstPartCount = 0;
  if (triangle < 1 || triangle > engine->m_triangleCount || IsFlatTriangle(triangle)) return 0;
  const double eps = elevationEpsilon;
  double w = level + eps;
  int mask = IsTriSpanElev(triangle, w);
  if (mask == 0) {
    w = level - eps;
    mask = IsTriSpanElev(triangle, w);
  }
  int side;
  switch (mask) {
    case 1: side = 1, open = 1; break;
    case 2: side = 2, open = 1; break;
    case 4: side = 3, open = 1; break;
    case 3:
    case 5: side = 1, open = 0; break;
    case 6: side = 2, open = 0; break;
    default: return 0;
  }
  const TriangleSide start{triangle, side};
  InterpolateCntPoint(start, w);
  TriangleSide across;
  if (FindNextTriSide(start, across) == 2) open = 1;
  GetSegments(start, w, mask);
  vertices.PutElement(DDpoint{c_headerMark, static_cast<double>(partCount)}, headerIndex + 1);
  AppendVertex(DDpoint{0, 0});
  AppendVertex(DDpoint{0, 0});
  const int a = static_cast<int>(vertices.GetElement(2).y);
  if (a == 0) return 0;
  int b = 0;
  if (vertices.GetElement(a + 3).x < c_secondPartTest) b = static_cast<int>(vertices.GetElement(a + 4).y);
  // A level at a pit's or a peak's elevation is traced around the node
  // within eps, and every vertex is placed on the node itself: a line of no
  // length is no contour.
  const DDpoint first = vertices.GetElement(a + 2);
  bool point = true;
  for (int i = 0; i < a && point; ++i) point = SamePlace(vertices.GetElement(a + 2 - i), first);
  for (int i = 0; i < b && point; ++i) point = SamePlace(vertices.GetElement(a + 5 + i), first);
  if (point) return 0;
  return a + b;
}

void TinContour::GetContourVertices(DDpoint* out, double* z) {
  if (!vertexArrayReady || vertices.GetCount() < 4 || out == nullptr) return;
  const int a = static_cast<int>(vertices.GetElement(2).y);
  if (a <= 0) return;
  for (int i = 0; i < a; ++i) out[i] = vertices.GetElement(a + 2 - i);
  int b = 0;
  if (vertices.GetElement(a + 3).x < c_secondPartTest) {
    b = static_cast<int>(vertices.GetElement(a + 4).y);
    for (int i = 0; i < b; ++i) out[a + i] = vertices.GetElement(a + 5 + i);
  }
  if (z != nullptr) {
    const double level = vertices.GetElement(1).y;
    for (int i = 0; i < a + b; ++i) z[i] = level;
  }
}

int32_t TinContour::FindStartTriangle(int resume) {
  if (resume == 0) {
    branchPosition = 1;
    handedOut = false;
  }
  open = 0;
  if (tree == nullptr || used == nullptr || levelIndex < 0 || levelIndex >= levelCount) return 0;
  const TriElev& branch = tree[levelIndex];
  // The triangle handed out last stays in the list; when tracing left it
  // uncrossed (flat, or no exit) it would be handed out for ever.
  if (handedOut) ++branchPosition;
  handedOut = false;
  for (; branchPosition <= branch.count; ++branchPosition) {
    const int32_t t = branch.triangles->GetElement(branchPosition);
    if (IsTriUsed(t) || !IsQualifiedTriangle(t)) continue;
    handedOut = true;
    return t;
  }
  return 0;
}

void TinContour::DestroyContours() {
  vertices.Release();
  vertexArrayReady = 0;
}

void TinContour::PostContouring() {
  DestroyContours();
  DestroyElevationTree();
  DestroyTrianglesBit();
}

// ---------------------------------------------------------------------------
// Helpers

int TinContour::CanCreateContours(double base, double step) {
  const int c = CheckBase(base);
  if (c == 1 || c == 2) return 1;
  if (c == 3 && base + step <= SixDigitFloor(ElevationRange().hi)) return 1;
  return 0;
}

double TinContour::GetNextBaseAboveZmin(double base, const double range[2]) {
  if (!(interval > 0) || !std::isfinite(base) || !std::isfinite(range[0])) return base;
  const double target = range[0] - elevationEpsilon;
  const double steps = std::floor((target - base) / interval);
  if (steps > 0) base += steps * interval;
  for (int k = 0; k < 4 && base < target; ++k) base += interval;
  return base;
}

int32_t TinContour::ZtoElevIndex(double z, int up) {
  if (!(interval > 0)) return 0;
  return static_cast<int32_t>(std::floor((z - firstLevel) / interval)) + (up != 0 ? 2 : 1);
}

int32_t TinContour::BranchOf(double level) const {
  if (tree == nullptr) return -1;
  for (int32_t i = 0; i < levelCount; ++i)
    if (std::fabs(tree[i].elevation - level) <= elevationEpsilon) return i;
  return -1;
}

int32_t TinContour::QueryNumTrianglesInElevBranch(double level) {
  const int32_t i = BranchOf(level);
  return i < 0 ? 0 : tree[i].count;
}

int32_t TinContour::GetTrisFromTree(int32_t index, int32_t* out) {
  if (tree == nullptr || index < 0 || index >= levelCount) return 0;
  const TriElev& branch = tree[index];
  if (out != nullptr)
    for (int32_t k = 1; k <= branch.count; ++k) out[k - 1] = branch.triangles->GetElement(k);
  return branch.count;
}

int32_t TinContour::GetTriangleFromElevBranch(double level, int32_t* out) {
  return GetTrisFromTree(BranchOf(level), out);
}

int TinContour::IsElevHitsTriNodes(int32_t triangle, double e) {
  float z[3];
  engine->GetTriangleNodeZs(triangle, &z[0], &z[1], &z[2]);
  int bits = 0;
  for (int k = 0; k < 3; ++k) {
    if (static_cast<double>(z[k]) == e) bits |= 1 << k;
    if (e > z[k]) bits |= 8;
  }
  return bits;
}

int32_t TinContour::FindTriByPoint(const DDpoint* point) {
  tessaron::internal::LocatedPoint at;
  if (point == nullptr || !tessaron::internal::LocatePoint(engine, *point, &at)) return 0;
  return at.triangle;
}

// ---------------------------------------------------------------------------
// Groups of levels sorted together

namespace {
// How many of the ascending values lie below x (std::lower_bound), and how
// many not above it (std::upper_bound), by halving without branches on the
// comparisons: a triangle's place among the levels is as unpredictable as
// its elevations, and mispredicted branches cost more than the reads.
std::size_t CountBelow(const double* values, std::size_t n, double x) {
  if (n == 0) return 0;
  const double* base = values;
  while (n > 1) {
    const std::size_t half = n / 2;
    base = base[half] < x ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - values) + (*base < x ? 1 : 0);
}

std::size_t CountNotAbove(const double* values, std::size_t n, double x) {
  if (n == 0) return 0;
  const double* base = values;
  while (n > 1) {
    const std::size_t half = n / 2;
    base = base[half] <= x ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - values) + (*base <= x ? 1 : 0);
}
}  // namespace
//
// A group's own pass (GrowElevationTreeFromList over the group's levels
// [g0, g1)) skips a triangle whose max z lies below level g0 or whose min z
// lies above level g1 - 1, then puts it into the first level from its start
// (the first with level + eps >= min z, at least g0) while level + eps <=
// max z that the triangle spans. Over the whole list the start is
// max(g0, first), the bound min(g1, end), and the two tests low < g1 and a
// non-empty range (max z below level g0 makes end <= g0): every quantity a
// group needs is its place among all levels.

TinContourGroups::TinContourGroups(Tessaron* engine, std::vector<double> levels)
    : m_engine(engine),
      m_epsilon(0.0),
      m_levels(std::move(levels)),
      m_triangles(engine != nullptr ? engine->m_triangleCount : 0),
      m_parts((m_triangles + c_partTriangles - 1) / c_partTriangles) {
  if (engine != nullptr) {
    TinContour generator(engine);  // every generator of the engine finds this epsilon
    generator.ComputeEpsilon();
    m_epsilon = generator.elevationEpsilon;
  }
  // Left uninitialised: Measure writes every place, on the threads that
  // then read them first.
  m_places.reset(new Place[static_cast<std::size_t>(m_triangles)]);
  m_steps.resize(static_cast<std::size_t>(m_parts));
  m_entries.resize(static_cast<std::size_t>(m_parts));
}

TinContourGroups::~TinContourGroups() = default;

void TinContourGroups::Measure(int32_t part) {
  if (part < 0 || part >= m_parts) return;
  const double* levels = m_levels.data();
  const std::size_t count = m_levels.size();
  const double eps = m_epsilon;
  const float nodata = m_engine->m_nodataZ;
  std::vector<int64_t>& steps = m_steps[static_cast<std::size_t>(part)];
  steps.assign(m_levels.size() + 1, 0);
  const int32_t from = part * c_partTriangles + 1;
  const int32_t to = std::min(m_triangles, from + c_partTriangles - 1);
  for (int32_t t = from; t <= to; ++t) {
    Place& place = m_places[static_cast<std::size_t>(t - 1)];
    place = Place{0, 0, 0, 1};
    float z[3], mn, mx;
    m_engine->GetTriangleNodeZs(t, &z[0], &z[1], &z[2]);
    if (!MinMaxOf(z, nodata, &mn, &mx)) continue;
    const double lo = mn, hi = mx;
    // Each triangle adds 1 from its lowest level on and takes it back
    // beyond its highest.
    const std::size_t a = CountBelow(levels, count, lo);
    const std::size_t b = CountNotAbove(levels, count, hi);
    if (a < b) ++steps[a], --steps[b];
    // With eps a level reaches down to the triangle a little sooner: the
    // first and the end lie at most a few levels before a and b.
    std::size_t first = a, end = b;
    while (first > 0 && levels[first - 1] + eps >= lo) --first;
    while (end > 0 && levels[end - 1] + eps > hi) --end;
    place.first = static_cast<int32_t>(first);
    place.end = static_cast<int32_t>(end);
    place.low = static_cast<int32_t>(a);
    for (int32_t i = place.first; i < place.end && place.regular != 0; ++i)
      if (SpanMaskOf(z, levels[i] + eps, nodata) == 0) place.regular = 0;
  }
}

std::vector<uint64_t> TinContourGroups::TrianglesPerLevel() const {
  std::vector<uint64_t> count(m_levels.size());
  int64_t running = 0;
  for (std::size_t i = 0; i < m_levels.size(); ++i) {
    for (const std::vector<int64_t>& d : m_steps)
      if (i < d.size()) running += d[i];
    count[i] = static_cast<uint64_t>(running);
  }
  return count;
}

bool TinContourGroups::Split(std::vector<std::size_t> starts) {
  if (starts.empty() || starts.front() != 0 || starts.back() != m_levels.size() ||
      !std::is_sorted(starts.begin(), starts.end()))
    return false;
  m_starts = std::move(starts);
  m_groupOf.assign(m_levels.size(), 0);
  for (std::size_t g = 0; g + 1 < m_starts.size(); ++g)
    for (std::size_t i = m_starts[g]; i < m_starts[g + 1]; ++i) m_groupOf[i] = g;
  for (std::vector<std::vector<Entry>>& part : m_entries) part.assign(GroupCount(), {});
  return true;
}

void TinContourGroups::Sort(int32_t part) {
  if (part < 0 || part >= m_parts || GroupCount() == 0) return;
  const double eps = m_epsilon;
  const float nodata = m_engine->m_nodataZ;
  std::vector<std::vector<Entry>>& entries = m_entries[static_cast<std::size_t>(part)];
  const std::size_t groups = GroupCount();
  const int32_t from = part * c_partTriangles + 1;
  const int32_t to = std::min(m_triangles, from + c_partTriangles - 1);
  for (int32_t t = from; t <= to; ++t) {
    const Place& place = m_places[static_cast<std::size_t>(t - 1)];
    if (place.first >= place.end) continue;
    for (std::size_t g = m_groupOf[static_cast<std::size_t>(place.first)];
         g < groups && m_starts[g] < static_cast<std::size_t>(place.end); ++g) {
      const int32_t g0 = static_cast<int32_t>(m_starts[g]), g1 = static_cast<int32_t>(m_starts[g + 1]);
      if (place.low >= g1) continue;  // min z above the group's top level
      const int32_t stop = std::min(g1, place.end);
      int32_t i = std::max(g0, place.first);
      if (place.regular == 0) {
        float z[3];
        m_engine->GetTriangleNodeZs(t, &z[0], &z[1], &z[2]);
        while (i < stop && SpanMaskOf(z, m_levels[static_cast<std::size_t>(i)] + eps, nodata) == 0) ++i;
      }
      if (i < stop) entries[g].push_back(Entry{i, t});
    }
  }
}
