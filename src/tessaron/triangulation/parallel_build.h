// Internal header, not installed.
//
// The bulk build on several threads. The nodes are cut by coordinate into
// parts (strips across the longer side of the extent), the parts are
// triangulated concurrently, and neighbouring parts are joined in pairs,
// level by level: the gap between two hulls is triangulated along their
// facing chains, after which Lawson swaps restore the Delaunay property
// about the seam. Every decision is
// an exact predicate, so the result is the Delaunay triangulation, the same
// one the one-pass build gives wherever it is unique.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tessaron/core/errors.h"
#include "tessaron/core/geometry.h"

class Tessaron;

namespace tessaron::internal {

// The parts a build of `nodes` nodes is cut into under the thread setting
// `setting`: 1 (the one-pass build) when the setting is 1 or the nodes are
// few, otherwise a number that depends on the nodes alone.
int BuildPartCount(int setting, int nodes);

// range(chunk, lo, hi) for `chunks` consecutive chunks lo..hi of 1..count,
// split evenly, chunk c on one of up to `threads` threads (the caller's
// among them). An exception thrown by one is rethrown once all have ended.
void RunInChunks(int threads, int chunks, int count, const std::function<void(int, int, int)>& range);

// The merge of coincident points on `threads` threads, with the one-thread merge's result: for every point its new
// node (k > 0, numbered in input order) or minus the node it merges into,
// the node of the earliest kept point within its snapping box (each
// coordinate within tol), where a point is kept when no earlier kept point
// lies within its box. Returns the number of nodes.
int MergeCoincidentPointsInParallel(const DDDpoint* points, int count, const XYbox& box, double tol, int threads,
                                    std::vector<int32_t>& nodeOf);

// Triangulates the engine's nodes 1..m_nodeCount (node n at
// points[pointOf[n]]) in `parts` parts on `threads` threads. On return nodeAt[rank] is the node
// built as `rank`, the coordinate pages hold the nodes in rank order, and
// the triangles (over ranks) and their counts are stored, as the one-pass
// build leaves them before it renames the triangles to node order.
// REQUIRES: the engine as the one-pass build has it before its hull (node
// count, extent and tolerances set, node pages allocated, no triangles).
// Returns false, with nothing written, when the nodes cannot be cut into
// parts that each span an area; `result` tells TinNumericalProblem when a
// point could not be placed (exact predicates rule it out).
bool BuildInParts(Tessaron& e, const DDDpoint* points, const std::vector<int32_t>& pointOf, int parts, int threads,
                  std::vector<int32_t>& nodeAt, TinErr& result);

// Renames the triangles' ranks to nodes through nodeAt, starts every
// triangle at its least corner (by x, then y; clockwise as before) and
// writes the node records in node order (node n from points[pointOf[n]],
// edit word 4), on `threads` threads. Which corner a triangle would start
// at falls out of the insertion order, and the arithmetic of a located
// point (its weights, the elevation read off the plane) follows the corners
// in order: started alike, the same triangle gives the same values to the
// bit in any TIN that holds it, a TIN of part of the points (a tile) among
// them. REQUIRES: only regular sides, the coordinate pages in rank order.
void RestoreNodeOrder(Tessaron& e, const DDDpoint* points, const std::vector<int32_t>& pointOf,
                      const std::vector<int32_t>& nodeAt, int threads);

}  // namespace tessaron::internal
