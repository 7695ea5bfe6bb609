// tin tiles: the tiled products run on Dask, so this command hands its
// arguments unchanged to the Python package (python3 -m tessaron.tiles),
// which parses and checks them and prints its own help. The arguments go to
// the interpreter as an argument vector, never through a shell.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli.h"
#include "commands.h"

extern char** environ;

namespace tin {

namespace {

namespace fs = std::filesystem;

// Where the package may be: TESSARON_PYTHONPATH, then the installed package
// beside this program (TIN_PYTHON_INSTALL_DIR, relative to the program's
// directory), then the build tree's.
std::string PackagePath() {
  if (const char* set = std::getenv("TESSARON_PYTHONPATH"); set != nullptr && *set != '\0') return set;
  std::vector<fs::path> candidates;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
#ifdef TIN_PYTHON_INSTALL_DIR
  if (!ec) candidates.push_back(self.parent_path() / TIN_PYTHON_INSTALL_DIR);
#endif
#ifdef TIN_PYTHON_BUILD_DIR
  candidates.emplace_back(TIN_PYTHON_BUILD_DIR);
#endif
  for (const fs::path& dir : candidates)
    if (fs::exists(dir / "tessaron" / "tiles.py", ec)) return fs::weakly_canonical(dir, ec).string();
  return "";
}

}  // namespace

int RunTiles(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
#ifdef TIN_PYTHON_EXECUTABLE
  std::string python = TIN_PYTHON_EXECUTABLE;
#else
  std::string python = "/usr/bin/python3";
#endif
  if (const char* set = std::getenv("TESSARON_PYTHON"); set != nullptr && *set != '\0') python = set;
  const std::string package = PackagePath();
  if (package.empty()) {
    err << "tin: tiles: the Python package tessaron is not installed beside tin (set TESSARON_PYTHONPATH to the "
           "directory holding it)\n";
    return c_exitFailure;
  }

  std::vector<std::string> env;
  std::string path = "PYTHONPATH=" + package;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "PYTHONPATH=", 11) == 0) {
      if ((*e)[11] != '\0') path += std::string(":") + (*e + 11);
    } else if (std::strncmp(*e, "TESSARON_TILES_PROG=", 20) != 0) {
      env.emplace_back(*e);
    }
  }
  env.push_back(path);
  env.push_back("TESSARON_TILES_PROG=tin tiles");
  std::vector<std::string> argv = {python, "-m", "tessaron.tiles"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  out.flush();
  err.flush();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, python.c_str(), nullptr, nullptr, cargv.data(), cenv.data());
  if (failed != 0) {
    err << "tin: tiles: cannot run " << python << ": " << std::strerror(failed) << "\n";
    return c_exitFailure;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      err << "tin: tiles: " << std::strerror(errno) << "\n";
      return c_exitFailure;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  err << "tin: tiles: " << python << " ended by signal " << WTERMSIG(status) << "\n";
  return c_exitFailure;
}

}  // namespace tin
