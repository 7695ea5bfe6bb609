// Flat entries into the building subsystem. TIN_BuildFromPoints is declared
// with its contract in triangulation/bulk_build.h.
#pragma once

#include "tessaron/triangulation/bulk_build.h"
