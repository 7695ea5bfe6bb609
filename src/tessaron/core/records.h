// Node and triangle records.
//
// Nodes and triangles are 1-based; 0 means none. A triangle's three nodes are
// stored clockwise: for P1, P2, P3 the signed area (P2 - P1) x (P3 - P1) is
// negative. The side numbering built on it is written down in adjacency.h.
#pragma once

#include <cstdint>

struct TriNodes {
  int32_t node[3];  // nodes 1, 2, 3
};
static_assert(sizeof(TriNodes) == 12, "TriNodes is a 12-byte channel record");

// Bits of a node's edit-information word that name where the node came from.
// Other bits of the word are set by the editing code: 0x80 and 0x100 on a
// node a new point snapped to, 0x40 and 0x200 by insertion on an edge, 16 on
// points inserted again from the pending queue.
enum NodeSource : unsigned short {
  NodeSourceOrdinary = 1,
  NodeSourceNoZ = 2,  // also reported for a node whose stored Z is nodata
  NodeSource4 = 4,
  NodeSource8 = 8,
  NodeSource32 = 32,
};

// Edit-information bits set by insertion.
constexpr unsigned short c_nodeInfoSnapped = 0x80;
constexpr unsigned short c_nodeInfoSnappedZ = 0x100;
constexpr unsigned short c_nodeInfoPending = 16;   // inserted again from the pending queue
constexpr unsigned short c_nodeInfoOnEdge = 0x40;  // on a special side split, or apex of a merged triangle
constexpr unsigned short c_nodeInfoMoved = 0x200;  // moved onto the side it was inserted on
