// The tool's failure type. Every support piece reports what went wrong as a
// tin::Error whose message already names the place ("FILE:LINE: what" or
// "PATH: what"); main prints it as "tin: MESSAGE" and exits 1. Usage errors
// are a separate type (UsageError in cli.h) because they exit 2.
#pragma once

#include <stdexcept>
#include <string>

namespace tin {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "PATH: what: strerror(errnum)", the usual shape of a system-call failure.
std::string SystemErrorMessage(const std::string& path, const std::string& what, int errnum);

}  // namespace tin
