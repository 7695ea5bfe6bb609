/*
 * Finds the power-of-two step for n, clearing the outputs before any test can fail.
 */
#include "tessaron/api/fast_search_api.h"

#include "tessaron/core/tessaron.h"

bool TIN_DetermineRandStep(int n, int* step, int* exact) {
  if (step == nullptr || exact == nullptr) {
    if (step != nullptr) *step = 0;
    if (exact != nullptr) *exact = 0;
    return false;
  }
  *step = 0;
  *exact = 0;
  if (n < 1) return false;
  const long power = Tessaron::CalculateRandStep(n);
  if (power > 0x7fffffffL) return false;  // 2^31 has no int
  *step = static_cast<int>(power);
  // n = 8 gives step 8 and exact 8; n = 5 gives step 8 and leaves exact 0.
  if (*step == n) *exact = n;
  return true;
}
