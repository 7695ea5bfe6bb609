// Flat entries into the building subsystem. TIN_BuildFromPoints is declared
// with its contract in build/bulk_build.h.
#pragma once

#include "tessaron/build/bulk_build.h"
