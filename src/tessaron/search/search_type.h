// How a located point is snapped (the engine's search type).
#pragma once

enum TinSearchType : int {
  SearchForInterpolation = 1,  // side hits by weights only
  SearchForNeighbours = 2,     // as SearchForInterpolation
  SearchDefault = 3,           // side hits prefer sides whose nodes carry elevations
  SearchForceEdge = 4,         // every point inside a triangle goes on its nearest side
  SearchDataNodes = 5,         // one data node in the triangle: snap to it
};
