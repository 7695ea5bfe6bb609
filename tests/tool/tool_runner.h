// Runs the tin executable in a directory, as a user would, and collects its
// exit code and both output streams.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tin::testing {

// A code of -1 means the program did not exit by itself, for example because a signal ended it.
struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs program with args in dir, stdinText on its input.
inline RunResult RunProgramIn(const std::filesystem::path& dir, const std::string& program,
                              const std::vector<std::string>& args, const std::string& stdinText = "") {
  namespace fs = std::filesystem;
  // The streams go through files rather than pipes, so a program that writes much to both outputs
  // cannot block on a full pipe.
  const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
  { std::ofstream(in, std::ios::binary) << stdinText; }
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers lead into the strings of all, which must stay alive and unchanged until execvp
  // has used them.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  // The child leaves only through execvp or _exit, so it never returns into the test code; 126
  // tells of a failed chdir, 127 of a failed execvp.
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int fdIn = ::open(in.c_str(), O_RDONLY);
    const int fdOut = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fdErr = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fdIn, 0);
    ::dup2(fdOut, 1);
    ::dup2(fdErr, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  auto slurp = [](const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  };
  RunResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  // Removed only once both outputs are read, so that a later listing of dir does not show them.
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

}  // namespace tin::testing
