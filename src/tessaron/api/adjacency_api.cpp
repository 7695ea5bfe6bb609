/*
 * Forwards flat calls to the engine's edge walks and its consistency check. The walks dereference
 * both engine and side unchecked, so neither may be null; the topology check answers a null engine
 * with TinNullArgument.
 */
#include "tessaron/api/adjacency_api.h"

#include "tessaron/core/tessaron.h"

TriangleSide TIN_NextCWEdge(Tessaron* engine, TriangleSide* side) { return engine->NextCWEdge(*side); }

TriangleSide TIN_NextCCWEdge(Tessaron* engine, TriangleSide* side) { return engine->NextCCWEdge(*side); }

TriangleSide TIN_NextCWhullEdge(Tessaron* engine, TriangleSide* side) { return engine->NextCWHullEdge(*side); }

TriangleSide TIN_NextCCWhullEdge(Tessaron* engine, TriangleSide* side) { return engine->NextCCWHullEdge(*side); }

TinErr TIN_CheckTopology(Tessaron* engine) { return engine == nullptr ? TinNullArgument : engine->CheckTopology(); }
