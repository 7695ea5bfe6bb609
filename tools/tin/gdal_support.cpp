/*
 * Sets GDAL up once, turns its last error into text for our own exceptions, and stages output
 * files so that they appear only on success. InitGdal installs a quiet error handler, so callers
 * learn the reason for a failure through TakeGdalError. An AtomicOutputFiles user writes to
 * Path(), closes the dataset, then calls Commit(); otherwise the destructor deletes the staging
 * directory.
 */
#include "gdal_support.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

namespace tin {

namespace fs = std::filesystem;

void InitGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    CPLSetErrorHandler(CPLQuietErrorHandler);
    // SQLite's default page cache (2 MB) makes a GeoPackage's R-tree of a
    // million features go to the disk for every insert; a larger one keeps
    // it in memory. A value the user set wins.
    if (!CPLGetConfigOption("OGR_SQLITE_CACHE", nullptr)) CPLSetConfigOption("OGR_SQLITE_CACHE", "512");
    GDALAllRegister();
  });
}

std::string TakeGdalError(const std::string& fallback) {
  // The text is copied before the reset, which clears GDAL's own buffer.
  std::string message = CPLGetLastErrorType() != CE_None ? CPLGetLastErrorMsg() : "";
  CPLErrorReset();
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? fallback : message;
}

std::string LowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // The unsigned cast matters because tolower is undefined for negative char values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

AtomicOutputFiles::AtomicOutputFiles(fs::path target) : m_target(std::move(target)) {
  std::error_code ec;
  if (fs::is_directory(m_target, ec)) throw Error(m_target.string() + ": is a directory");
  fs::path parent = m_target.parent_path();
  if (parent.empty()) parent = ".";
  // For out/a.shp the pattern is out/.a.shp.tmpXXXXXX. Staying beside the target lets Commit()
  // rename rather than copy.
  std::string pattern = (parent / ("." + m_target.filename().string() + ".tmpXXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp fills in the X's in place, hence the writable, null-terminated buffer.
  if (!::mkdtemp(buffer.data()))
    throw Error(SystemErrorMessage(m_target.string(), "cannot create a temporary directory beside it", errno));
  m_directory = buffer.data();
  m_path = m_directory / m_target.filename();
}

AtomicOutputFiles::~AtomicOutputFiles() {
  std::error_code ec;
  if (!m_directory.empty()) fs::remove_all(m_directory, ec);
}

void AtomicOutputFiles::Commit() {
  std::error_code ec;
  const fs::path parent = m_directory.parent_path();
  // Names are gathered first, since renaming entries while iterating over their directory could
  // upset the listing.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(m_directory, ec)) files.push_back(entry.path());
  if (ec) throw Error(m_target.string() + ": cannot list the written files: " + ec.message());
  for (const fs::path& file : files) {
    fs::rename(file, parent / file.filename(), ec);
    if (ec) throw Error((parent / file.filename()).string() + ": cannot put the output in place: " + ec.message());
  }
  fs::remove_all(m_directory, ec);
  // An empty m_directory tells the destructor that nothing is left to remove.
  m_directory.clear();
}

}  // namespace tin
