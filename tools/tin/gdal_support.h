// What the tool's GDAL users share: registering the drivers once, keeping
// GDAL's own messages off standard error (they come back in our errors),
// and outputs that appear whole or not at all.
#pragma once

#include <filesystem>
#include <string>

#include "error.h"

namespace tin {

// Registers every driver and silences GDAL's error printing; cheap after
// the first call.
void InitGdal();

// GDAL's last error message, or fallback when it has none; the error state
// is reset.
std::string TakeGdalError(const std::string& fallback);

// The path's extension in lower case, with its dot (".gpkg"); "" for none.
std::string LowerExtension(const std::string& path);

// A GDAL output of one or more files (a Shapefile's .shp/.shx/.dbf/.prj, an
// ASCII grid's .prj, a raster's .aux.xml) written into a fresh temporary
// directory beside the target and moved beside it by Commit(), every file
// under its own name. Without Commit() nothing reaches the target's
// directory. A target that is a directory is refused.
class AtomicOutputFiles {
 public:
  explicit AtomicOutputFiles(std::filesystem::path target);
  AtomicOutputFiles(const AtomicOutputFiles&) = delete;
  AtomicOutputFiles& operator=(const AtomicOutputFiles&) = delete;
  ~AtomicOutputFiles();

  // Where the driver writes: the target's name inside the temporary directory.
  const std::filesystem::path& Path() const { return m_path; }
  const std::filesystem::path& Target() const { return m_target; }
  void Commit();

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_directory;
  std::filesystem::path m_path;
};

}  // namespace tin
