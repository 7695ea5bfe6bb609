#include "tessaron/cxx/tin.h"
