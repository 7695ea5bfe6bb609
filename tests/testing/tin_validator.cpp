#include "testing/tin_validator.h"

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "tessaron/core/tessaron.h"

namespace tessaron::testing {

bool StrictlyInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  using L = long double;
  const L adx = L(ax) - dx, ady = L(ay) - dy;
  const L bdx = L(bx) - dx, bdy = L(by) - dy;
  const L cdx = L(cx) - dx, cdy = L(cy) - dy;
  const L alift = adx * adx + ady * ady, blift = bdx * bdx + bdy * bdy, clift = cdx * cdx + cdy * cdy;
  const L det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) + clift * (adx * bdy - bdx * ady);
  const L orient = (L(bx) - ax) * (L(cy) - ay) - (L(by) - ay) * (L(cx) - ax);
  const L scale = (std::fabs(alift) + std::fabs(blift) + std::fabs(clift)) *
                  (std::fabs(adx) + std::fabs(ady) + std::fabs(bdx) + std::fabs(bdy) + std::fabs(cdx) + std::fabs(cdy)) *
                  (std::fabs(adx) + std::fabs(ady) + std::fabs(bdx) + std::fabs(bdy) + std::fabs(cdx) + std::fabs(cdy));
  const L margin = scale * 1e-15L;
  // det > 0 means inside for counter-clockwise a, b, c.
  return orient > 0 ? det > margin : det < -margin;
}

::testing::AssertionResult ValidateTin(Tessaron& engine, const ValidateOptions& options) {
  std::vector<std::string> problems;
  auto report = [&](const std::string& s) {
    if (static_cast<int>(problems.size()) < options.maxReported) problems.push_back(s);
    else if (static_cast<int>(problems.size()) == options.maxReported) problems.push_back("...");
  };
  const int nodes = engine.m_nodeCount;
  const int triangles = engine.m_triangleCount;
  std::vector<TriNodes> tri(triangles + 1);
  std::vector<DDpoint> xy(nodes + 1);
  for (int n = 1; n <= nodes; ++n) engine.GetNodeXY(n, &xy[n]);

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
    if (!ok) continue;
    if (n.node[0] == n.node[1] || n.node[1] == n.node[2] || n.node[0] == n.node[2]) {
      report("triangle " + std::to_string(t) + ": repeated node");
      continue;
    }
    const DDpoint &p1 = xy[n.node[0]], &p2 = xy[n.node[1]], &p3 = xy[n.node[2]];
    const double area = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
    if (!(area < 0)) report("triangle " + std::to_string(t) + ": not clockwise (area " + std::to_string(area) + ")");
  }
  if (!problems.empty()) goto done;

  {
    // Hull sides: directed (from -> to) of sides without neighbour.
    std::map<int, int> hullNext;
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
        const int nfrom = tri[x.triangle].node[(x.side + 1) % 3], nto = tri[x.triangle].node[x.side - 1];
        if (nfrom != to || nto != from) report(where.str() + ": neighbour side joins other nodes");
        if (back.attribute != x.attribute || back.tagValue != x.tagValue)
          report(where.str() + ": attribute or tag differ across the edge");
        if (options.delaunay && x.attribute == c_edgeRegular) {
          const int apex = tri[x.triangle].node[x.side % 3];  // the node opposite the neighbour's side
          const DDpoint &a = xy[tri[t].node[0]], &b = xy[tri[t].node[1]], &c = xy[tri[t].node[2]], &d = xy[apex];
          if (StrictlyInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y))
            report(where.str() + ": not Delaunay (node " + std::to_string(apex) + " inside the circumcircle)");
        }
      }
    }
    if (triangles > 0) {
      // One closed chain through every hull side.
      const int start = hullNext.empty() ? 0 : hullNext.begin()->first;
      int cur = start, steps = 0;
      std::vector<int> chain;
      do {
        auto it = hullNext.find(cur);
        if (it == hullNext.end()) {
          report("hull chain broken at node " + std::to_string(cur));
          break;
        }
        chain.push_back(cur);
        cur = it->second;
      } while (cur != start && ++steps <= hullSides);
      if (static_cast<int>(chain.size()) != hullSides) report("hull is not one closed chain");
      else if (options.convexHull) {
        for (size_t i = 0; i < chain.size(); ++i) {
          const DDpoint& a = xy[chain[i]];
          const DDpoint& b = xy[chain[(i + 1) % chain.size()]];
          const DDpoint& c = xy[chain[(i + 2) % chain.size()]];
          const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
          const double scale = std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + std::fabs(c.x - b.x) + std::fabs(c.y - b.y);
          // Clockwise triangles keep the interior on the right of every
          // hull side, so the chain runs clockwise and a left turn is a
          // reflex corner.
          if (turn > 1e-12 * scale * scale) report("hull not convex at node " + std::to_string(chain[(i + 1) % chain.size()]));
          else if (!options.allowCollinearHull && turn >= -1e-12 * scale * scale)
            report("hull collinear at node " + std::to_string(chain[(i + 1) % chain.size()]));
        }
      }
    }
  }

done:
  if (problems.empty()) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  msg << "invalid TIN (" << nodes << " nodes, " << triangles << " triangles):";
  for (const auto& p : problems) msg << "\n  " << p;
  return ::testing::AssertionFailure() << msg.str();
}

}  // namespace tessaron::testing
