// Edge records and adjacency: the topology of the TIN, written down once.
//
// Triangles are clockwise (node 1, node 2, node 3). Side k (1..3) runs from
// node k-1 to node k, cyclically: side 1 is node 3 -> node 1, side 2 is
// node 1 -> node 2, side 3 is node 2 -> node 3. Side k lies opposite node
// k+1. Some accessors take a 0-based side (side0 = k - 1). A TriangleSide is
// also a directed edge, from the first to the second node of the side.
//
// Edge code: side k of triangle t is 3*(t-1) + k; 0 means none. Decoding:
// t = (code + 2) / 3, k = code - 3*t + 3.
//
// Moves (no channel changes): next side in the triangle 1->2->3->1, previous
// 1->3->2->1. Across a side lies the neighbour (t', s'), the same edge seen
// from the other triangle, running the other way; (0, 0) is the hull.
// Around the first node of side s: the next edge clockwise is the neighbour
// across the previous side of s; the next counter-clockwise edge is the next
// side of the neighbour across s.
//
// Storage. The `tedg` channel holds one TriangleEdgesRecord per triangle:
// per side a value >= 0 is the neighbour's edge code of a regular, untagged
// edge (0 for the hull); a value < 0 is minus the index of an EdgeRecord in
// the `teval` channel, which a special (attribute 2 or 4) or tagged side
// needs. An interior special edge has two records, one per side, with the
// same attribute and tag. A hull side is always stored as 0, so it can keep
// neither attribute nor tag; readers add bit 8 to the attribute of a side
// without neighbour. Free records hold 0 in both codes and chain through
// `attribute` (0 ends the list).
//
// The older generation (versions before 80000) keeps the attribute in the
// sign and bit 30 of the `tedg` value itself, without tags; only the version
// conversion and the old-version save use it.
#pragma once

#include <cstdint>

struct TriangleSide {
  int32_t triangle;
  int32_t side;
  bool operator==(const TriangleSide&) const = default;
};

// Edge attributes.
constexpr int c_edgeRegular = 1;
constexpr int c_edgeSpecial = 2;       // special, surface continues across it
constexpr int c_edgeSurfaceBreak = 4;  // special, breaks the surface
constexpr int c_edgeHullBit = 8;       // added by the readers, never stored

// The view of one side: its attribute and tag, and the neighbour across it.
struct EdgeInfo {
  int32_t attribute;
  int32_t tagValue;
  int32_t side;
  int32_t triangle;

  void Reset() { attribute = 1, tagValue = 0, side = 0, triangle = 0; }
  void SetNeighbor(int t, int s, int a, int tag) { triangle = t, side = s, attribute = a, tagValue = tag; }
  void SetDefaultAttribute() { attribute = 1, tagValue = 0; }
  void SetAttribute(int a, int tag) { attribute = a, tagValue = tag; }
};

struct TriEdges {
  EdgeInfo edge[3];  // sides 1, 2, 3
};

struct TriNeighbor {
  int32_t triangle;
  int32_t side;
};

struct EdgeRecord {
  int32_t neighbourCode;
  int32_t ownCode;  // the side that refers to this record
  int32_t attribute;
  int32_t tagValue;
};
static_assert(sizeof(EdgeRecord) == 16, "EdgeRecord is a 16-byte channel record");

struct TriangleEdgesRecord {
  int32_t side[3];
};
static_assert(sizeof(TriangleEdgesRecord) == 12, "TriangleEdgesRecord is a 12-byte channel record");

constexpr int TIN_EdgeCode(int triangle, int side) { return triangle == 0 ? 0 : 3 * (triangle - 1) + side; }
constexpr TriangleSide TIN_DecodeEdge(int code) {
  // In 64 bits: codes read from files may be anything, and code + 2 must not
  // overflow.
  const long long t = (static_cast<long long>(code) + 2) / 3;
  return TriangleSide{static_cast<int32_t>(t), t != 0 ? static_cast<int32_t>(code - 3 * t + 3) : 0};
}
constexpr int TIN_NextSide(int side) { return side == 3 ? 1 : side + 1; }
constexpr int TIN_PreviousSide(int side) { return side == 1 ? 3 : side - 1; }
