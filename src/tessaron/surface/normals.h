// Normals, slope and aspect: declared on the engine (SURFACE QUERIES in
// core/tessaron.h) as GetTriangleNormal, GetTriangleAspect and FindNormal.
// This header only gathers them for hosts that include by topic.
#pragma once

#include "tessaron/core/tessaron.h"
