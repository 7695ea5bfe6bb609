/*
 * Points the engine's interpolation and Delaunay hooks at the library defaults, replacing earlier
 * values.
 */
#include "tessaron/core/tessaron.h"
#include "tessaron/surface/linear_interpolation.h"
#include "tessaron/api/editing_api.h"

void Tessaron::InstallDefaultHooks() {
  m_interpolator = TIN_Linear;
  m_delaunayCheck = TIN_CheckDelaunay;
}
