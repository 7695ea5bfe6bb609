#include "tessaron/cxx/directory_replace_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "tessaron/cxx/error.h"

namespace tessaron::internal {

namespace fs = std::filesystem;

namespace {

fs::path ParentOf(const fs::path& target) {
  fs::path dir = target.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

std::string Prefix(const fs::path& target, const char* tag) {
  return "." + target.filename().string() + "." + tag + "-";
}

[[noreturn]] void ThrowErrno(const fs::path& shownAs, const std::string& what, int err) {
  // The system's "File name too long" also stands for a whole path beyond
  // the limit: say which.
  if (err == ENAMETOOLONG) throw Error(shownAs, what + ": path too long (a name or the whole path beyond the system's limit)");
  throw Error(shownAs, what + ": " + std::strerror(err));
}

// The owner part of a leftover's name: "PID@HOST". A process id means
// something only on its own host (a shared or network file system is seen
// by others, with their own processes).
std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "?";
  std::string host = name;
  std::replace(host.begin(), host.end(), '/', '_');
  return host;
}

std::string Owner() { return std::to_string(::getpid()) + "@" + HostName(); }

// "<dir>/.<name>.<tag>-PID@HOST-XXXXXX" made unique by mkdtemp.
fs::path MakeUnique(const fs::path& target, const char* tag, const fs::path& shownAs, const char* what) {
  const std::string text = (ParentOf(target) / (Prefix(target, tag) + Owner() + "-XXXXXX")).string();
  std::vector<char> name(text.begin(), text.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) ThrowErrno(shownAs, what, errno);
  return fs::path(name.data());
}

void Step(ReplaceStep step) {
  if (ReplaceTestingKnobs().hook != nullptr) ReplaceTestingKnobs().hook(step);
}

// fsync of one path opened read only; 0 or the errno. File systems that
// cannot sync a directory say EINVAL; nothing more can be done there.
int SyncPath(const fs::path& path, bool directory) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  if (fd < 0) return errno;
  int err = 0;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  ::close(fd);
  return err;
}

// The aside name: a unique empty directory that rename(2) may replace.
fs::path ReserveAside(const fs::path& target, const fs::path& shownAs) {
  return MakeUnique(target, "old", shownAs, "cannot replace");
}

// Whether a leftover's name says it belongs to a process that is gone.
bool OwnerIsGone(const std::string& name, const std::string& prefix) {
  const std::string rest = name.substr(prefix.size());
  const std::size_t at = rest.find('@'), dash = rest.rfind('-');
  if (at == std::string::npos || at == 0 || dash == std::string::npos || dash < at) return false;
  if (rest.substr(at + 1, dash - at - 1) != HostName()) return false;
  pid_t pid = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (rest[i] < '0' || rest[i] > '9' || pid > 100000000) return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

ReplaceTesting& ReplaceTestingKnobs() {
  static ReplaceTesting knobs;
  return knobs;
}

fs::path TemporarySibling(const fs::path& target) {
  // mkdtemp reserves a unique name; the tree is created under it later (the
  // save makes its own directory), so the reservation is given back at once.
  fs::path name = MakeUnique(target, "tmp", target, "cannot create");
  ::rmdir(name.c_str());
  return name;
}

void SyncTree(const fs::path& dir, const fs::path& shownAs) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    if (const int err = SyncPath(entry.path(), false)) ThrowErrno(shownAs, "cannot write", err);
  }
  if (ec) ThrowErrno(shownAs, "cannot write", ec.value());
  if (const int err = SyncPath(dir, true)) ThrowErrno(shownAs, "cannot write", err);
}

void SwitchInto(const fs::path& temporary, const fs::path& target, const fs::path& shownAs) {
  std::error_code ec;
  const fs::path parent = ParentOf(target);
  auto fail = [&](const std::string& what, int err) { ThrowErrno(shownAs, what, err); };
  Step(ReplaceStep::Written);
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) fail("cannot write", errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail("cannot write", errno);
    Step(ReplaceStep::Switched);
    SyncPath(parent, true);
    return;
  }
  if (!S_ISDIR(st.st_mode)) fail("exists and is not a directory", ENOTDIR);

  bool exchanged = false;
#ifdef RENAME_EXCHANGE
  if (!ReplaceTestingKnobs().refuseExchange) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      exchanged = true;
    } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      fail("cannot replace", errno);
    }
  }
#endif
  fs::path old;
  if (exchanged) {
    old = temporary;  // the old tree now carries the temporary name
  } else {
    old = ReserveAside(target, shownAs);
    if (::rename(target.c_str(), old.c_str()) != 0) {
      const int err = errno;
      ::rmdir(old.c_str());
      fail("cannot replace", err);
    }
    SyncPath(parent, true);
    Step(ReplaceStep::MovedAside);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      const int err = errno;
      ::rename(old.c_str(), target.c_str());
      fail("cannot write", err);
    }
  }
  Step(ReplaceStep::Switched);
  SyncPath(parent, true);
  fs::remove_all(old, ec);
  SyncPath(parent, true);
  Step(ReplaceStep::Removed);
}

void RecoverLeftovers(const fs::path& target) {
  if (target.filename().empty()) return;
  const fs::path parent = ParentOf(target);
  const std::string tmpPrefix = Prefix(target, "tmp"), oldPrefix = Prefix(target, "old");
  std::vector<fs::path> temporaries, asides;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(tmpPrefix, 0) == 0 && OwnerIsGone(name, tmpPrefix)) temporaries.push_back(entry.path());
    if (name.rfind(oldPrefix, 0) == 0 && OwnerIsGone(name, oldPrefix)) asides.push_back(entry.path());
  }
  if (temporaries.empty() && asides.empty()) return;
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT && !asides.empty()) {
    // Cut between the two renames of the fallback: the old tree is complete
    // (it was the target), the new one may not have been synced. Restore
    // the newest old tree.
    std::size_t newest = 0;
    for (std::size_t i = 1; i < asides.size(); ++i)
      if (fs::last_write_time(asides[i], ec) > fs::last_write_time(asides[newest], ec)) newest = i;
    if (::rename(asides[newest].c_str(), target.c_str()) == 0) {
      SyncPath(parent, true);
      asides.erase(asides.begin() + static_cast<std::ptrdiff_t>(newest));
    }
  }
  for (const auto& path : temporaries) fs::remove_all(path, ec);
  for (const auto& path : asides) fs::remove_all(path, ec);
}

}  // namespace tessaron::internal
