#include "tessaron/core/tessaron.h"
#include "tessaron/surface/linear_interpolation.h"

void Tessaron::InstallDefaultHooks() {
  m_interpolator = TIN_Linear;
  m_delaunayCheck = nullptr;
}
