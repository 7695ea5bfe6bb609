/*
 * Checks a TIN in stages, each relying on the ones before. The first pass looks at each triangle
 * alone, and any problem there ends the check, because later stages index by its nodes. Then come
 * unused nodes, the data counts and a walk over all sides that compares neighbours and collects
 * the hull sides. From these follow Euler's relation, the closed chain, its corners and winding,
 * and last the area against an independently computed convex hull. Problems gather in one list
 * that becomes the failure message.
 */
#include "testing/tin_validator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <vector>

#include "tessaron/core/tessaron.h"

namespace tessaron::testing {

namespace {

constexpr double c_eps = std::numeric_limits<double>::epsilon();

// Neumaier's compensated sum: the error stays a few roundings of the total,
// not of every term, so that a million triangle areas add up as well as one.
struct CompensatedSum {
  double sum = 0;
  double carry = 0;
  void Add(double x) {
    const double t = sum + x;
    // The smaller operand loses its low digits in t, so they are recovered by subtracting from the
    // larger one. With sum 1e16 and x = 1, t stays 1e16 and carry gains (1e16 - 1e16) + 1 = 1.
    // Compiler options that reorder floating-point sums would cancel this to zero.
    carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  double Value() const { return sum + carry; }
};

// Twice the signed area of the convex hull of the points (clockwise, so
// negative), by Andrew's monotone chain over coordinates relative to `origin`,
// with `magnitude` receiving the sum of the absolute products, the scale of
// its rounding.
double ConvexHullArea2(std::vector<DDpoint> pts, const DDpoint& origin, double& magnitude) {
  // Products of large coordinates would lose the digits that matter, so the points are shifted
  // first; the vector is a copy and the caller's stays as it was. At least one point is required,
  // because the upper chain starts from size() - 1.
  for (DDpoint& p : pts) p = DDpoint{p.x - origin.x, p.y - origin.y};
  // Ties in x go by y, so the first and last points are true corners where the two chains meet.
  std::sort(pts.begin(), pts.end(), [](const DDpoint& a, const DDpoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  auto cross = [](const DDpoint& o, const DDpoint& a, const DDpoint& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<DDpoint> hull(2 * pts.size());
  size_t k = 0;
  // Popping at cross <= 0 removes collinear points as well as right turns: of (0,0), (1,0), (2,0)
  // the middle one goes.
  for (size_t i = 0; i < pts.size(); ++i) {  // lower chain
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // The bound k + 1 keeps the upper chain from popping the last point of the lower one. The loop
  // ends by adding the first point again, so the hull is closed.
  for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {  // upper chain
    while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  CompensatedSum area;
  magnitude = 0;
  // Because the first point is repeated at the end, consecutive pairs cover every side. A unit
  // square sums to 2 and is returned as -2.
  for (size_t i = 0; i + 1 < k; ++i) {
    const DDpoint &a = hull[i], &b = hull[i + 1];
    area.Add(a.x * b.y - a.y * b.x);
    magnitude += std::fabs(a.x * b.y) + std::fabs(a.y * b.x);
  }
  return -area.Value();  // the chain runs counter-clockwise
}

}  // namespace

DataAreaCounts CountDataArea(Tessaron& engine) {
  DataAreaCounts counts;
  // Nodes are marked rather than counted, since a corner is usually shared by several triangles.
  // Index 0 stays unused because nodes count from 1.
  std::vector<bool> dataNode(engine.m_nodeCount + 1, false);
  for (int t = 1; t <= engine.m_triangleCount; ++t) {
    if (engine.HasOutsideMask(t)) continue;
    ++counts.triangles;
    TriNodes n;
    engine.GetTriangleNodes(t, &n);
    for (int node : n.node)
      if (!engine.IsNodataZ(engine.m_tnz.GetElement(node))) dataNode[node] = true;
  }
  counts.nodes = static_cast<int>(std::count(dataNode.begin(), dataNode.end(), true));
  return counts;
}

bool StrictlyInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  using L = long double;
  const L adx = L(ax) - dx, ady = L(ay) - dy;
  const L bdx = L(bx) - dx, bdy = L(by) - dy;
  const L cdx = L(cx) - dx, cdy = L(cy) - dy;
  const L alift = adx * adx + ady * ady, blift = bdx * bdx + bdy * bdy, clift = cdx * cdx + cdy * cdy;
  // Coordinates are relative to d. For a (1,0), b (0,1), c (-1,0) and d at the origin, the three
  // terms are 1, 0 and 1; det = 2 and orient = 2, so d is inside.
  const L det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) + clift * (adx * bdy - bdx * ady);
  // Exchanging two of the points flips the sign of both det and orient, which is why the last line
  // picks its comparison by orient.
  const L orient = (L(bx) - ax) * (L(cy) - ay) - (L(by) - ay) * (L(cx) - ax);
  // Like det, this grows with the fourth power of length, so the margin means the same for a TIN
  // in millimetres or kilometres.
  const L scale = (std::fabs(alift) + std::fabs(blift) + std::fabs(clift)) *
                  (std::fabs(adx) + std::fabs(ady) + std::fabs(bdx) + std::fabs(bdy) + std::fabs(cdx) + std::fabs(cdy)) *
                  (std::fabs(adx) + std::fabs(ady) + std::fabs(bdx) + std::fabs(bdy) + std::fabs(cdx) + std::fabs(cdy));
  const L margin = scale * 1e-15L;
  // det > 0 means inside for counter-clockwise a, b, c.
  return orient > 0 ? det > margin : det < -margin;
}

::testing::AssertionResult ValidateTin(Tessaron& engine, const ValidateOptions& options) {
  std::vector<std::string> problems;
  // After maxReported problems one "..." is added and the rest are dropped. The list is never
  // empty once something was reported, even with a limit of 0, so the result still fails.
  auto report = [&](const std::string& s) {
    if (static_cast<int>(problems.size()) < options.maxReported) problems.push_back(s);
    else if (static_cast<int>(problems.size()) == options.maxReported) problems.push_back("...");
  };
  const int nodes = engine.m_nodeCount;
  const int triangles = engine.m_triangleCount;
  // Both tables have an unused element 0, so that they can be indexed by the engine's numbers,
  // which start at 1.
  std::vector<TriNodes> tri(triangles + 1);
  std::vector<DDpoint> xy(nodes + 1);
  for (int n = 1; n <= nodes; ++n) engine.GetNodeXY(n, &xy[n]);
  std::vector<bool> used(nodes + 1, false);
  CompensatedSum triangleArea2;
  double triangleMagnitude = 0;

  for (int t = 1; t <= triangles; ++t) {
    engine.GetTriangleNodes(t, &tri[t]);
    const TriNodes& n = tri[t];
    bool ok = true;
    for (int k = 0; k < 3; ++k)
      if (n.node[k] < 1 || n.node[k] > nodes) {
        std::ostringstream s;
        s << "triangle " << t << ": node " << n.node[k] << " out of range";
        report(s.str());
        ok = false;
      }
    // The coordinates below are looked up by these nodes, so an index out of range must not get
    // that far.
    if (!ok) continue;
    if (n.node[0] == n.node[1] || n.node[1] == n.node[2] || n.node[0] == n.node[2]) {
      report("triangle " + std::to_string(t) + ": repeated node");
      continue;
    }
    const DDpoint &p1 = xy[n.node[0]], &p2 = xy[n.node[1]], &p3 = xy[n.node[2]];
    const double area = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
    // Written as a negated test so that NaN is reported along with zero and positive areas. Nodes
    // (0,0), (1,1), (1,0) give 1 * 0 - 1 * 1 = -1, which passes.
    if (!(area < 0)) report("triangle " + std::to_string(t) + ": not clockwise (area " + std::to_string(area) + ")");
    triangleArea2.Add(area);
    // The sum of the absolute products, not of the areas, sets the scale of the rounding in the
    // tiling test.
    triangleMagnitude += std::fabs((p2.x - p1.x) * (p3.y - p1.y)) + std::fabs((p2.y - p1.y) * (p3.x - p1.x));
    for (int node : n.node) used[node] = true;
  }
  // The stages below index by the triangles' nodes and assume clockwise order. They declare their
  // locals in nested blocks because a goto may not jump into the scope of an initialized variable.
  if (!problems.empty()) goto done;

  if (!options.allowUnusedNodes) {
    // Seven unused nodes give three lines naming nodes and one with the total, so that they do not
    // fill the report.
    int unused = 0;
    for (int n = 1; n <= nodes; ++n)
      if (!used[n] && ++unused <= 3) report("node " + std::to_string(n) + " is not used by any triangle");
    if (unused > 3) report(std::to_string(unused) + " nodes in all are not used by any triangle");
  }

  if (options.dataCounts) {
    const auto [dataNodes, dataTriangles] = CountDataArea(engine);
    if (dataTriangles != engine.m_dataTriangleCount)
      report("data triangle count " + std::to_string(engine.m_dataTriangleCount) + ", but " +
             std::to_string(dataTriangles) + " triangles lie inside the data area");
    if (dataNodes != engine.m_dataNodeCount)
      report("data node count " + std::to_string(engine.m_dataNodeCount) + ", but " + std::to_string(dataNodes) +
             " nodes with elevation belong to triangles inside the data area");
  }

  {
    // Hull sides: directed (from -> to) of sides without neighbour.
    std::map<int, int> hullNext;
    // Counted apart from the map, which keeps one entry per starting node and would hide a node
    // passed twice.
    int hullSides = 0;
    for (int t = 1; t <= triangles; ++t) {
      TriEdges e;
      engine.GetTriangleEdges(t, &e);
      for (int k = 1; k <= 3; ++k) {
        const int from = tri[t].node[(k + 1) % 3], to = tri[t].node[k - 1];
        const EdgeInfo& x = e.edge[k - 1];
        std::ostringstream where;
        where << "side (" << t << ", " << k << ")";
        if (x.triangle == 0) {
          if (!(x.attribute & c_edgeHullBit)) report(where.str() + ": hull side without hull bit");
          if (hullNext.count(from)) report(where.str() + ": hull passes node " + std::to_string(from) + " twice");
          hullNext[from] = to;
          ++hullSides;
          continue;
        }
        // Must come before the neighbour's records are read, because its number and side are used
        // as indexes.
        if (x.triangle < 1 || x.triangle > triangles || x.side < 1 || x.side > 3) {
          report(where.str() + ": neighbour out of range");
          continue;
        }
        EdgeInfo back;
        engine.GetEdgeInfo(x.triangle, x.side - 1, &back);
        if (back.triangle != t || back.side != k) {
          report(where.str() + ": neighbour does not point back");
          continue;
        }
        // The neighbour runs the shared side the other way, so its start must be our end.
        const int nfrom = tri[x.triangle].node[(x.side + 1) % 3], nto = tri[x.triangle].node[x.side - 1];
        if (nfrom != to || nto != from) report(where.str() + ": neighbour side joins other nodes");
        if (back.attribute != x.attribute || back.tagValue != x.tagValue)
          report(where.str() + ": attribute or tag differ across the edge");
        // Sides with any other attribute are exempt, since a constrained side need not satisfy the
        // empty-circle property.
        if (options.delaunay && x.attribute == c_edgeRegular) {
          // Side s joins the nodes at indexes (s + 1) % 3 and s - 1, which leaves s % 3: side 1
          // joins 2 and 0, so the apex is at 1.
          const int apex = tri[x.triangle].node[x.side % 3];  // the node opposite the neighbour's side
          const DDpoint &a = xy[tri[t].node[0]], &b = xy[tri[t].node[1]], &c = xy[tri[t].node[2]], &d = xy[apex];
          if (StrictlyInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y))
            report(where.str() + ": not Delaunay (node " + std::to_string(apex) + " inside the circumcircle)");
        }
      }
    }
    if (triangles > 0) {
      // A disk: t = 2n - 2 - h.
      const int usedNodes = static_cast<int>(std::count(used.begin(), used.end(), true));
      // Six triangles around one node have 7 nodes and 6 hull sides: 14 - 2 - 6 = 6. Unused nodes
      // are left out because they would break the relation.
      if (triangles != 2 * usedNodes - 2 - hullSides)
        report("Euler's relation fails: " + std::to_string(triangles) + " triangles, " + std::to_string(usedNodes) +
               " nodes used, " + std::to_string(hullSides) + " hull sides (expected " +
               std::to_string(2 * usedNodes - 2 - hullSides) + " triangles)");
      // One closed chain through every hull side.
      const int start = hullNext.empty() ? 0 : hullNext.begin()->first;
      int cur = start, steps = 0;
      std::vector<int> chain;
      // The step limit ends a walk that enters a loop without its start, as in 1, 2, 3, 2, 3. With
      // no hull sides at all, the first lookup fails and the chain is reported as broken.
      do {
        auto it = hullNext.find(cur);
        if (it == hullNext.end()) {
          report("hull chain broken at node " + std::to_string(cur));
          break;
        }
        chain.push_back(cur);
        cur = it->second;
      } while (cur != start && ++steps <= hullSides);
      // A hole makes a second loop: with 8 outer sides and 4 around the hole, the walk covers one
      // loop, but hullSides is 12.
      if (static_cast<int>(chain.size()) != hullSides) {
        report("hull is not one closed chain");
      } else {
        double turning = 0, slack = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
          const DDpoint& a = xy[chain[i]];
          const DDpoint& b = xy[chain[(i + 1) % chain.size()]];
          const DDpoint& c = xy[chain[(i + 2) % chain.size()]];
          const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
          const double turn = ux * vy - uy * vx;
          // The signed angle between consecutive sides. A clockwise square turns by -pi/2 four
          // times, which adds up to -2 pi. It is summed before the convexity option is consulted,
          // so the winding is checked for any hull.
          turning += std::atan2(turn, ux * vx + uy * vy);
          if (!options.convexHull) continue;
          const double scale = std::fabs(ux) + std::fabs(uy) + std::fabs(vx) + std::fabs(vy);
          // Collects what each corner test may let through, to be allowed again in the area
          // comparison.
          slack += 1e-12 * scale * scale;
          // Clockwise triangles keep the interior on the right of every
          // hull side, so the chain runs clockwise and a left turn is a
          // reflex corner.
          if (turn > 1e-12 * scale * scale) report("hull not convex at node " + std::to_string(chain[(i + 1) % chain.size()]));
          else if (!options.allowCollinearHull && turn >= -1e-12 * scale * scale)
            report("hull collinear at node " + std::to_string(chain[(i + 1) % chain.size()]));
        }
        // The chain must wind once, clockwise: a locally convex chain that
        // circles twice passes every corner test.
        if (std::fabs(turning + 2 * std::numbers::pi) > 1e-6)
          report("hull winds " + std::to_string(-turning / (2 * std::numbers::pi)) + " times around the TIN");
        if (options.convexHull) {
          // The triangles tile the convex hull of the nodes they use. The
          // tolerance bounds the rounding of both sums (products of
          // coordinate differences, so it holds at any offset), plus the
          // area the corner test lets a nearly collinear hull node cut off.
          std::vector<DDpoint> usedXY;
          // An unused node may lie outside the triangles and would enlarge the hull they are meant
          // to tile.
          for (int n = 1; n <= nodes; ++n)
            if (used[n]) usedXY.push_back(xy[n]);
          double hullMagnitude = 0;
          const double hullArea2 = ConvexHullArea2(usedXY, xy[chain[0]], hullMagnitude);
          const double sum2 = triangleArea2.Value();
          const double tolerance = 8 * c_eps * (triangleMagnitude + hullMagnitude) +
                                   4 * c_eps * (std::fabs(sum2) + std::fabs(hullArea2)) + slack;
          // Both values are twice a negative area, so they compare directly; the negated form also
          // reports NaN.
          if (!(std::fabs(sum2 - hullArea2) <= tolerance)) {
            std::ostringstream s;
            // With the default six digits, two areas that differ slightly would print alike.
            s.precision(17);
            s << "triangles do not tile the hull: their area " << -sum2 / 2 << ", the hull's " << -hullArea2 / 2;
            report(s.str());
          }
        }
      }
    }
  }

// Reached by the early jump as well as by running through; an empty list is the one way to
// succeed.
done:
  if (problems.empty()) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  msg << "invalid TIN (" << nodes << " nodes, " << triangles << " triangles):";
  for (const auto& p : problems) msg << "\n  " << p;
  return ::testing::AssertionFailure() << msg.str();
}

}  // namespace tessaron::testing
