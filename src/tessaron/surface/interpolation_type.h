// The kinds of value a query reads off the surface at a point.
#pragma once

enum InterpolationType : int {
  Linear = 0,           // the planar value of the triangle holding the point
  NaturalNeighbor = 1,  // Sibson natural-neighbour interpolation
  Minimum = 2,          // lowest elevation among the natural neighbours
  Maximum = 3,          // highest elevation among the natural neighbours
  ClosestToMean = 4,    // the neighbour elevation closest to their mean
  Nearest = 5,          // elevation of the natural neighbour nearest to the point
  InverseDistance = 6,  // inverse-square-distance weighted mean of the neighbour elevations
};
