// Elevations at many points in one call, on several threads.
//
// TIN_InterpolateBatch(engine, points, count, z, kind, threads) writes into
// z[i] the value of the kind at points[i], for every i, in input order:
//  1. each value is the one the single query gives for that point
//     (TIN_Interpolate for Linear), to the bit, whatever the thread count;
//     nodata exactly where the single query gives nodata;
//  2. a point with a NaN or infinite coordinate gets nodata;
//  3. threads: 0 uses every hardware thread, 1 only the caller's; small
//     batches use fewer threads than asked, since starting one costs more
//     than a few thousand queries;
//  4. the engine is only read (search/locator.h, surface/query.h): several
//     batches, and query objects on other threads, may read one engine at
//     once once its channels are loaded; the call loads them itself first,
//     so the first call on an engine must not overlap another reader.
// Internally the points are ordered along a Hilbert curve (unless their own
// order is as coherent: raster rows, profiles), each walk starts
// from the previous answer (or from a grid of start triangles the call sizes
// for the batch), and the ordered points are split into contiguous runs,
// one per thread.
//
// Returns 1; -2 for a null engine, or null arrays with a positive count;
// -3 for a negative count or thread count; -18 for a kind that is not
// offered (TinSurfaceQuery::Offers). Nothing is written on an error. An exception
// from element storage on any thread reaches the caller after every thread
// has stopped.
#pragma once

#include <cstdint>

#include "tessaron/core/errors.h"
#include "tessaron/core/geometry.h"
#include "tessaron/export.h"
#include "tessaron/surface/interpolation_type.h"

class Tessaron;

TESSARON_API TinErr TIN_InterpolateBatch(Tessaron* engine, const DDpoint* points, int64_t count, float* z,
                                         InterpolationType kind, int threads);

// The number of threads a thread count of 0 stands for: the hardware's, at
// least 1.
TESSARON_API int TIN_HardwareThreads();
