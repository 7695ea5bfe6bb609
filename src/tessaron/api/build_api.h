// Flat entries into the building subsystem. TIN_BuildFromPoints is declared
// with its contract in triangulation/bulk_build.h.
#pragma once

#include "tessaron/triangulation/bulk_build.h"

class Tessaron;
struct TinFeature;

// Inserts the breakline between two existing nodes of the TIN (see
// Tessaron::AddLineZ; the ends are not checked and keep their elevations).
// Always 1: a line that cannot be completed is reported in the engine's
// error information (-5, "Numerical problems").
TESSARON_API int TIN_AddNodeToNodeLine(Tessaron* engine, TinFeature* feature, int node1, int node2);
