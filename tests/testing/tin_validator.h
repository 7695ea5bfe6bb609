// The TIN validator shared by every test that builds or edits a TIN: the
// strongest oracle we have. It checks, over the engine's records:
//  - node indexes of every triangle in range and distinct;
//  - every triangle clockwise (strictly negative signed area);
//  - every side's neighbour in range and pointing back through the same side,
//    over the same two nodes in the other direction, with the same attribute
//    and tag on both sides;
//  - the hull sides forming one closed chain, turning one way only (convex),
//    optionally allowing collinear hull nodes;
//  - the hull winding once around the TIN and, when convex, the triangles
//    tiling the convex hull of the nodes: their areas add up to its area
//    (no overlap, no gap);
//  - Euler's relation for a triangulated disk, t = 2n - 2 - h, over the n
//    nodes used and the h hull nodes, and every node used by a triangle;
//  - the data-area counts the engine keeps against the outside mask (the
//    triangles without mask bit; the nodes with elevation among theirs);
//  - when asked, the empty-circle property of every interior regular side.
#pragma once

#include <gtest/gtest.h>

class Tessaron;

namespace tessaron::testing {

struct ValidateOptions {
  bool delaunay = false;          // every interior regular side must be locally Delaunay
  bool convexHull = true;         // the hull must be convex
  bool allowCollinearHull = true; // hull nodes may lie on the line of their neighbours
  bool allowUnusedNodes = false;  // nodes no triangle uses (e.g. deleted ones) are tolerated
  bool dataCounts = true;         // the engine's data node and triangle counts must match the mask
  int maxReported = 5;            // problems listed in the failure message
};

::testing::AssertionResult ValidateTin(Tessaron& engine, const ValidateOptions& options = {});

// Convenience: ValidateTin with the Delaunay check on.
inline ::testing::AssertionResult ValidateDelaunayTin(Tessaron& engine) {
  ValidateOptions o;
  o.delaunay = true;
  return ValidateTin(engine, o);
}

// The data area as the outside mask defines it: the triangles without mask
// bit, and the nodes with elevation among their corners.
struct DataAreaCounts {
  int nodes = 0;
  int triangles = 0;
};
DataAreaCounts CountDataArea(Tessaron& engine);

// Whether d lies strictly inside the circle through a, b, c (any orientation),
// evaluated in long double with a relative margin, so that co-circular points
// never count as inside.
bool StrictlyInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

}  // namespace tessaron::testing
