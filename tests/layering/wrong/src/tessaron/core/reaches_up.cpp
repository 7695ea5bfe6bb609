// A core source that calls into the surface layer: the layering check must
// refuse it.
#include "tessaron/surface/linear_interpolation.h"
