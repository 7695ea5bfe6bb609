/*
 * Reads points from LAS, vector or text input into one BuildInput and settles which coordinate
 * system they are in. DetectInputKind picks the reader; ReadBuildInput then rejects options that
 * do not suit that kind, parses the requested CRS and reads the points. Missing elevations are
 * marked before the CRS found in the source is compared with the requested one, so any
 * transformation runs last.
 */
#include "build_input.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "gdal_support.h"
#include "las_reader.h"
#include "ogr_reader.h"

namespace tin {

InputKind DetectInputKind(const std::string& source) {
  if (source == "-") return InputKind::Text;
  const std::string ext = LowerExtension(source);
  // Content counts before the text extensions below, so a file named .txt that looks like LAS is
  // read as LAS.
  if (ext == ".las" || ext == ".laz" || LooksLikeLas(source)) return InputKind::Las;
  // Text files GDAL would also claim (CSV) stay with the text reader, whose
  // column choice they were written for.
  if (ext == ".xyz" || ext == ".txt" || ext == ".csv" || ext == ".pts" || ext == ".dat" || ext.empty())
    return InputKind::Text;
  // A source nobody recognises falls back to text, and the text reader has to deal with it.
  return IsOgrSource(source) ? InputKind::Ogr : InputKind::Text;
}

BuildInput ReadBuildInput(const std::string& source, const BuildInputOptions& options) {
  BuildInput input;
  input.kind = DetectInputKind(source);
  const std::string name = source == "-" ? std::string(c_stdinName) : source;
  const bool columns = !options.xColumn.empty() || !options.yColumn.empty() || !options.zColumn.empty();
  // Options for another kind of input are errors rather than ignored, and are found before any
  // points are read.
  if (input.kind != InputKind::Las && (options.classes.any() || options.lastReturnOnly))
    throw Error(name + ": --classes and --last-return apply to LAS input only");
  if (input.kind != InputKind::Ogr && !options.zField.empty())
    throw Error(name + ": --z-field applies to vector layers only (text input takes --z-column)");
  if (input.kind != InputKind::Text && columns)
    throw Error(name + ": --x-column, --y-column and --z-column apply to text input only");

  // A CRS argument that does not parse fails before a large input is read.
  const Crs wanted = options.crs.empty() ? Crs() : Crs::Parse(options.crs);
  // The source's own CRS; text input has none, so it stays as constructed there.
  Crs own;
  switch (input.kind) {
    case InputKind::Text: {
      PointReadOptions read;
      read.xColumn = options.xColumn;
      read.yColumn = options.yColumn;
      read.zColumn = options.zColumn;
      read.noElevation = options.noElevation;
      read.progress = options.progress;
      PointReadResult result = ReadPoints(source, read);
      input.points = std::move(result.points);
      input.bytes = result.bytes;
      input.records = result.lines;
      input.noElevation = result.noElevation;
      input.description = "text";
      break;
    }
    case InputKind::Las: {
      LasReadOptions read;
      read.classes = options.classes;
      read.lastReturnOnly = options.lastReturnOnly;
      read.progress = options.progress;
      LasReadResult result = ReadLasPoints(source, read);
      input.points = std::move(result.points);
      input.bytes = result.bytes;
      input.records = result.records;
      input.description = "LAS " + std::to_string(result.header.versionMajor) + "." +
                          std::to_string(result.header.versionMinor) + ", point format " +
                          std::to_string(result.header.pointFormat);
      try {
        own = Crs::FromLas(result.crs);
      } catch (const Error& e) {
        // Keys the tool cannot read do not matter when the user names the CRS.
        if (options.crs.empty() || !result.crs.wkt.empty()) throw Error(name + ": " + e.what());
      }
      break;
    }
    case InputKind::Ogr: {
      OgrPointResult result = ReadOgrPoints(source, options.zField);
      input.points = std::move(result.points);
      input.records = result.features;
      input.noElevation = result.noElevation;
      std::error_code ec;
      // A source of the form FILE:LAYER is not a path of its own, so its size may be unobtainable
      // and is then reported as 0.
      input.bytes = std::filesystem::file_size(source, ec);
      if (ec) input.bytes = 0;
      input.description = "layer '" + result.layer + "'";
      own = result.crs;
      break;
    }
  }
  // The text reader was given this value and applied it itself; for the other kinds it is applied
  // here.
  if (options.noElevation && input.kind != InputKind::Text) {
    for (PointXYZ& p : input.points)
      if (p.z == static_cast<float>(*options.noElevation)) {
        p.z = c_noElevation;
        ++input.noElevation;
      }
  }

  // With no CRS requested, the source's own is taken and the points stay where they are.
  if (options.crs.empty()) {
    input.crs = own;
    return input;
  }
  input.crs = wanted;
  // If the source names no CRS, the requested one is simply assigned to the points; if both agree,
  // there is nothing to move.
  if (own.Empty() || own.SameAs(input.crs)) return input;
  if (!options.reproject)
    throw Error(name + ": the input is in " + own.Describe() + ", not in " + input.crs.Describe() +
                " (add --reproject to move it)");
  try {
    TransformPoints(own, input.crs, input.points);
  } catch (const Error& e) {
    // Adds the source name, which TransformPoints is not given.
    throw Error(name + ": " + e.what());
  }
  input.reprojected = true;
  return input;
}

}  // namespace tin
