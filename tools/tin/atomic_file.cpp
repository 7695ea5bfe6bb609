// Temporary-then-rename outputs. The temporary sits in the target's own
// directory: rename(2) is atomic only within one file system, and a
// temporary in /tmp would turn the final step into a copy that can fail
// half way.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <system_error>
#include <vector>

namespace tin {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t c_streamBuffer = std::size_t{1} << 20;

// POSIX offers umask only as a call that sets a new value and returns the old one, so reading it
// takes a second call to restore it.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A bare name such as "out.tin" has an empty parent path, which stands for the current directory.
fs::path Directory(const fs::path& target) {
  fs::path dir = target.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// "<dir>/.<name>.<tag>-XXXXXX": hidden, and visibly not the real output.
std::vector<char> Template(const fs::path& target, const char* tag) {
  // For target "/data/out.shp" and tag "tmp" this gives "/data/.out.shp.tmp-XXXXXX".
  const std::string text =
      (Directory(target) / ("." + target.filename().string() + "." + tag + "-XXXXXX")).string();
  // The extra character is the terminating null; the copy is writable because mkstemp replaces the
  // X's in place.
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

std::string Shown(const fs::path& path) { return path.string(); }

}  // namespace

// A streambuf writing straight to a file descriptor, remembering the errno
// of a failed write so that Commit() can say what went wrong.
class AtomicFile::FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : m_fd(fd), m_buffer(c_streamBuffer) {
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
  }
  int Errno() const { return m_errno; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    // c may itself be eof, a pure flush request; not_eof keeps that success from looking like a
    // failure.
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // What fits is at most the buffer size, so the cast to int for pbump cannot overflow.
    if (n <= epptr() - pptr()) {
      std::memcpy(pptr(), s, static_cast<std::size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    // Too large for the remaining room: the buffered bytes go out first to keep the order, then s
    // is written directly without a copy.
    if (!Drain() || !WriteAll(s, static_cast<std::size_t>(n))) return 0;
    return n;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const bool ok = WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    return ok;
  }
  bool WriteAll(const char* p, std::size_t n) {
    // The first error sticks, so no later bytes are written after a gap.
    if (m_errno) return false;
    while (n) {
      const ssize_t done = ::write(m_fd, p, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        m_errno = errno;
        return false;
      }
      // write may accept only part of the data; the loop goes on with the rest.
      p += done;
      n -= static_cast<std::size_t>(done);
    }
    return true;
  }

  int m_fd;
  int m_errno = 0;
  std::vector<char> m_buffer;
};

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target)) {
  std::error_code ec;
  // Refused at once, since otherwise the final rename would fail after all the output had been
  // written.
  if (fs::is_directory(m_target, ec)) throw Error(Shown(m_target) + ": is a directory");
  std::vector<char> name = Template(m_target, "tmp");
  m_fd = ::mkstemp(name.data());
  if (m_fd < 0) throw Error(SystemErrorMessage(Shown(m_target), "cannot create", errno));
  // A non-empty m_temporary means there is still a file to commit or remove; Commit() and
  // Discard() both test it.
  m_temporary = name.data();
  ::fchmod(m_fd, 0666 & ~CurrentUmask());
  m_buf = std::make_unique<FdBuf>(m_fd);
  m_stream = std::make_unique<std::ostream>(m_buf.get());
}

AtomicFile::~AtomicFile() { Discard(); }

// Can be called repeatedly, and does nothing after a successful Commit(), because both members are
// reset once dealt with.
void AtomicFile::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}

void AtomicFile::Commit() {
  if (m_temporary.empty()) throw Error(Shown(m_target) + ": output already committed or discarded");
  m_stream->flush();
  int err = 0;
  // A stream can fail without a failed write behind it, and then EIO stands in for the missing
  // errno.
  if (!*m_stream) err = m_buf->Errno() ? m_buf->Errno() : EIO;
  // The data is synced before the rename, so the target name does not come to point at unwritten
  // content. EINVAL and EROFS are let pass because they say that the descriptor does not support
  // syncing.
  if (!err && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  const int fd = m_fd;
  // Cleared before close so that Discard() on the error path does not close the same descriptor
  // number again.
  m_fd = -1;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) err = errno;
  if (err) {
    Discard();
    throw Error(SystemErrorMessage(Shown(m_target), "cannot write", err));
  }
  m_temporary.clear();
}

}  // namespace tin
