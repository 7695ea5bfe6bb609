#include "tessaron/cxx/directory_replace_internal.h"
