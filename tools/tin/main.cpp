// The tin command: a thin dispatcher; the subcommands live in commands.cpp.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const int code = tin::RunTool(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "tin: standard output: write error\n";
      return tin::c_exitFailure;
    }
    return code;
  } catch (const std::exception& e) {
    // Execute reports its own failures; this is the last resort for one it
    // did not expect (out of memory, a library exception).
    std::cerr << "tin: " << e.what() << "\n";
    return tin::c_exitFailure;
  }
}
