/*
 * Joins path, action and the system's text for an error number.
 */
#include "error.h"

#include <cstring>

namespace tin {

std::string SystemErrorMessage(const std::string& path, const std::string& what, int errnum) {
  return path + ": " + what + ": " + std::strerror(errnum);
}

}  // namespace tin
