// Flat entries into the fast search.
#pragma once

#include "tessaron/export.h"

// The smallest power of two not below n in *step, n in *exact when that
// power equals n (else 0); false with both 0 when n < 1 or an output is null.
TESSARON_API bool TIN_DetermineRandStep(int n, int* step, int* exact);
