// Thiessen (Voronoi) polygons of nodes, corner by corner.
//
// The corners of a node's polygon are the circumcentres of the triangles
// around it, clockwise. For an interior node the walk returns the start
// triangle's circumcentre first and again last (with ThsnTerminated() true):
// the ring is closed by repeating its first corner. For a node on the hull
// the walk runs clockwise from the triangle the search found until the hull,
// then the Next operation returns null with ThsnTerminated() still false
// (an open chain; the triangles counter-clockwise of the start are not
// visited).
//
//   TinThiessen th(&engine);
//   th.PreCalcThsnNodes();                       // only for the Query pair
//   for (DDpoint* v = th.QueryFirstThiessenVertex(n); v != nullptr && !th.ThsnTerminated();
//        v = th.QueryNextThiessenVertex()) { ... }
//
// The returned pointers point into the object and are overwritten by every
// call. The generator reads the engine's records and moves its search cursor;
// any edit of the TIN invalidates the precomputed table. Copying is not
// supported (the table is owned).
#pragma once

#include "tessaron/core/adjacency.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/storage/paged_array.h"

class Tessaron;

class TESSARON_API TinThiessen {
 public:
  explicit TinThiessen(Tessaron* engine);
  ~TinThiessen();
  TinThiessen(const TinThiessen&) = delete;
  TinThiessen& operator=(const TinThiessen&) = delete;

  void InitThiessen();
  // Circumcentres of every triangle: 1, or 0 without an engine, when the
  // table already holds values, or when its page table cannot be set up.
  int PreCalcThsnNodes();
  void PostTINThsn();

  // Start the polygon of `node`: its first corner, or null (terminated) when
  // the node is 0, beyond the node count or cannot be located.
  DDpoint* GetFirstThiessenVertex(int node);
  DDpoint* GetNextThiessenVertex();
  // The same, reading the table of PreCalcThsnNodes.
  DDpoint* QueryFirstThiessenVertex(int node);
  DDpoint* QueryNextThiessenVertex();
  bool ThsnTerminated() const { return terminated; }

 private:
  TriangleSide GetTriSideByNode(int node);
  DDpoint TriCenterCCircle(int triangle);
  DDpoint* First(int node, bool table);
  DDpoint* Next(bool table);

  Tessaron* engine;
  bool terminated;
  TriangleSide start;
  TriangleSide current;
  TinArray<DDpoint> centres;
  DDpoint firstVertex;
  DDpoint nextVertex;
  int steps;  // Next calls since the First one; bounds a fan that never closes
};
