/*
 * Opens a vector source through GDAL and turns its features into points or lines. Both readers
 * follow one path: split the source name, open the dataset, resolve attribute names to indices,
 * make sure elevations can be had, then walk the layer with a callback that converts each geometry
 * and appends to the result. The layer belongs to the dataset, so the handle must outlive the
 * walk. GDAL's last-error state links the steps: it is cleared before opening and examined after
 * the walk.
 */
#include "ogr_reader.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <memory>

#include "gdal_support.h"

namespace tin {

namespace {

// A GDAL dataset is released with GDALClose, so the handle needs its own deleter. unique_ptr does
// not call it for null, which covers a failed open.
struct DatasetCloser {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetHandle = std::unique_ptr<GDALDataset, DatasetCloser>;

struct Source {
  std::string file;
  std::string layer;
};

// The split is at the last colon, so "a:b.gpkg:roads" gives the file "a:b.gpkg" and the layer
// "roads". A leading colon is not split off, as the file would be empty, and a trailing one leaves
// the layer empty, the same as naming none. With the error code overload, a path that cannot be
// examined counts as not existing instead of throwing.
Source SplitSource(const std::string& source) {
  std::error_code ec;
  if (std::filesystem::exists(source, ec)) return {source, ""};
  const auto colon = source.rfind(':');
  if (colon == std::string::npos || colon == 0) return {source, ""};
  return {source.substr(0, colon), source.substr(colon + 1)};
}

// The layer pointer is borrowed from ds. Moving this struct keeps it valid, since only ownership
// of the dataset moves.
struct OpenLayer {
  DatasetHandle ds;
  OGRLayer* layer = nullptr;
};

OpenLayer Open(const std::string& source) {
  InitGdal();
  const Source s = SplitSource(source);
  std::error_code ec;
  // GDAL also accepts names that are not plain files, such as /vsizip/ paths; this test refuses
  // them before GDAL sees them.
  if (!std::filesystem::exists(s.file, ec)) throw Error(s.file + ": no such file");
  // Without this, a failure left by earlier GDAL work would be taken for a read error at the end
  // of ForEachGeometry.
  CPLErrorReset();
  OpenLayer open;
  open.ds.reset(static_cast<GDALDataset*>(
      GDALOpenEx(s.file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  if (!open.ds) throw Error(s.file + ": not a vector source GDAL reads: " + TakeGdalError("unknown format"));
  if (!s.layer.empty()) {
    open.layer = open.ds->GetLayerByName(s.layer.c_str());
    if (!open.layer) throw Error(s.file + ": no layer '" + s.layer + "'");
  } else {
    // A source with no layers at all ends here too, so GetLayer(0) is reached only when there is
    // exactly one.
    if (open.ds->GetLayerCount() != 1)
      throw Error(s.file + ": holds " + std::to_string(open.ds->GetLayerCount()) +
                  " layers; name one as FILE:LAYER");
    open.layer = open.ds->GetLayer(0);
  }
  return open;
}

// Returns -1 for an empty name, which the callers read as "attribute not asked for". A name the
// layer lacks throws, so a misspelt option is not silently ignored.
int FieldIndex(OGRLayer* layer, const std::string& source, const std::string& field) {
  if (field.empty()) return -1;
  const int index = layer->GetLayerDefn()->GetFieldIndex(field.c_str());
  if (index < 0) throw Error(source + ": layer '" + layer->GetName() + "' has no field '" + field + "'");
  return index;
}

// Called only when no elevation attribute was named. For an unknown layer type the first geometry
// found decides for the whole layer, and a layer without any geometry is refused.
void RequireZ(OGRLayer* layer, const std::string& source, const std::string& what) {
  const OGRwkbGeometryType type = layer->GetGeomType();
  if (OGR_GT_HasZ(type)) return;
  // Some drivers (CSV, GeoJSON) report an unknown layer type: look at the
  // first geometry instead.
  if (wkbFlatten(type) == wkbUnknown) {
    layer->ResetReading();
    for (auto& feature : *layer) {
      if (const OGRGeometry* g = feature->GetGeometryRef()) {
        layer->ResetReading();
        if (g->Is3D()) return;
        break;
      }
    }
    layer->ResetReading();
  }
  throw Error(source + ": layer '" + std::string(layer->GetName()) + "' has no Z coordinates; name the " + what +
              " attribute (--z-field)");
}

// Calls take(feature, geometry) for every feature with a geometry, counting
// features and those without one; a GDAL read error afterwards throws.
template <class Result, class Take>
void ForEachGeometry(OGRLayer* layer, const std::string& source, Result& result, Take take) {
  result.layer = layer->GetName();
  result.crs = Crs::FromSrs(layer->GetSpatialRef());
  layer->ResetReading();
  for (auto& feature : *layer) {
    // Counted before the geometry test, so withoutGeometry is a part of features: 5 features with
    // 2 empty give 5 and 2, and take runs 3 times.
    ++result.features;
    const OGRGeometry* g = feature->GetGeometryRef();
    if (!g || g->IsEmpty()) {
      ++result.withoutGeometry;
      continue;
    }
    take(*feature, *g);
  }
  // The loop ends the same way after a read error as at the end of the layer. Only GDAL's error
  // state tells them apart, and without this test a broken file would pass as a shorter one.
  if (CPLGetLastErrorType() == CE_Failure) throw Error(source + ": " + TakeGdalError("read failed"));
}

std::string FeatureName(const std::string& source, const OGRFeature& feature) {
  return source + ": feature " + std::to_string(feature.GetFID());
}

}  // namespace

// Only the file part is identified, so a wrong layer name goes unnoticed until Open. The reset
// keeps a failed probe from leaving an error behind.
bool IsOgrSource(const std::string& source) {
  InitGdal();
  const Source s = SplitSource(source);
  GDALDriverH driver = GDALIdentifyDriverEx(s.file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
  CPLErrorReset();
  return driver != nullptr;
}

OgrPointResult ReadOgrPoints(const std::string& source, const std::string& zField) {
  OpenLayer open = Open(source);
  OGRLayer* layer = open.layer;
  const int zIndex = FieldIndex(layer, source, zField);
  if (zIndex < 0) RequireZ(layer, source, "elevation");
  OgrPointResult result;
  ForEachGeometry(layer, source, result, [&](const OGRFeature& feature, const OGRGeometry& g) {
    // Starts as "no elevation" so that a null attribute keeps that value. The one attribute value
    // serves every point of a multipoint.
    float fieldZ = c_noElevation;
    if (zIndex >= 0 && feature.IsFieldSetAndNotNull(zIndex))
      fieldZ = static_cast<float>(feature.GetFieldAsDouble(zIndex));
    auto take = [&](const OGRPoint& p) {
      const float z = zIndex >= 0 ? fieldZ : static_cast<float>(p.getZ());
      if (!std::isfinite(p.getX()) || !std::isfinite(p.getY()))
        throw Error(FeatureName(source, feature) + " has a non-finite coordinate");
      // Such points are counted but still kept. A multipoint of 4 with a null attribute adds 4
      // here, while features rises by 1.
      if (z == c_noElevation) ++result.noElevation;
      result.points.push_back({p.getX(), p.getY(), z});
    };
    // Flattening drops the Z and M flags, so a 3D point matches wkbPoint as well.
    const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
    if (type == wkbPoint) {
      take(*g.toPoint());
    } else if (type == wkbMultiPoint) {
      for (const OGRPoint* p : *g.toMultiPoint()) take(*p);
    } else {
      throw Error(FeatureName(source, feature) + " is a " + OGRGeometryTypeToName(g.getGeometryType()) +
                  ", not a point");
    }
  });
  return result;
}

OgrLineResult ReadOgrLines(const std::string& source, const std::string& zField, const std::string& breaksField,
                           const std::string& tagField) {
  OpenLayer open = Open(source);
  OGRLayer* layer = open.layer;
  const int zIndex = FieldIndex(layer, source, zField);
  const int breaksIndex = FieldIndex(layer, source, breaksField);
  const int tagIndex = FieldIndex(layer, source, tagField);
  if (zIndex < 0) RequireZ(layer, source, "elevation");
  OgrLineResult result;
  ForEachGeometry(layer, source, result, [&](const OGRFeature& feature, const OGRGeometry& g) {
    // Holds the feature's attributes without vertices, and each part starts from a copy. An
    // attribute that is null or was not asked for stays an empty optional, distinct from a stored
    // 0.
    OgrLine prototype;
    if (breaksIndex >= 0 && feature.IsFieldSetAndNotNull(breaksIndex))
      prototype.breakType = feature.GetFieldAsInteger64(breaksIndex);
    if (tagIndex >= 0 && feature.IsFieldSetAndNotNull(tagIndex)) prototype.tag = feature.GetFieldAsInteger64(tagIndex);
    double fieldZ = c_noElevation;
    if (zIndex >= 0 && feature.IsFieldSetAndNotNull(zIndex)) fieldZ = feature.GetFieldAsDouble(zIndex);
    auto take = [&](const OGRSimpleCurve& curve) {
      OgrLine line = prototype;
      for (const OGRPoint& p : curve) {
        if (!std::isfinite(p.getX()) || !std::isfinite(p.getY()))
          throw Error(FeatureName(source, feature) + " has a non-finite coordinate");
        line.vertices.push_back({p.getX(), p.getY(), zIndex >= 0 ? fieldZ : p.getZ()});
      }
      result.lines.push_back(std::move(line));
    };
    const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
    if (type == wkbLineString) {
      take(*g.toLineString());
    } else if (type == wkbMultiLineString) {
      for (const OGRLineString* part : *g.toMultiLineString()) take(*part);
    } else if (type == wkbPolygon) {
      // Outer rings and holes alike become separate lines, so a MultiPolygon of two polygons with
      // one hole each gives four.
      for (const OGRLinearRing* ring : *g.toPolygon()) take(*ring);
    } else if (type == wkbMultiPolygon) {
      for (const OGRPolygon* polygon : *g.toMultiPolygon())
        for (const OGRLinearRing* ring : *polygon) take(*ring);
    } else {
      throw Error(FeatureName(source, feature) + " is a " + OGRGeometryTypeToName(g.getGeometryType()) +
                  ", not a line");
    }
  });
  return result;
}

}  // namespace tin
