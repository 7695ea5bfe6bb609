// Two sinks behind one interface: OGR for every real GIS format, and the
// tool's streaming GeoJSON writer for GeoJSON without a CRS (which RFC 7946
// cannot describe, and which OGR would write as the 2008 dialect anyway).
// The OGR sink writes everything in one transaction where the driver has
// them (a GeoPackage then writes at the speed of a bulk insert).
#include "vector_writer.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "atomic_file.h"
#include "gdal_support.h"

namespace tin {

namespace {

// Maps the declared kind to OGR's type for CreateLayer. Any stays wkbUnknown, which OGR takes as a
// layer that accepts mixed geometries; with threeD set, wkbPoint, for example, becomes
// wkbPoint25D.
OGRwkbGeometryType GeometryType(const LayerSpec& layer) {
  OGRwkbGeometryType type = wkbUnknown;
  switch (layer.kind) {
    case GeometryKind::Point: type = wkbPoint; break;
    case GeometryKind::LineString: type = wkbLineString; break;
    case GeometryKind::Polygon: type = wkbPolygon; break;
    case GeometryKind::Any: type = wkbUnknown; break;
  }
  return layer.threeD ? OGR_GT_SetZ(type) : type;
}

// Lets a unique_ptr own the dataset. GDALClose also flushes what the driver still buffers, so
// resetting the pointer is itself a write step that can fail.
struct DatasetCloser {
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};

class OgrSink final : public FeatureSink {
 public:
  OgrSink(const std::string& path, const std::string& driverName, const LayerSpec& spec, const Crs& crs)
      : m_target(path), m_out(path), m_spec(spec) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    // Refused before the driver creates anything, because a Shapefile holds a single geometry
    // type.
    if (driverName == "ESRI Shapefile" && spec.kind == GeometryKind::Any)
      throw Error(path + ": these features mix geometry types, which a Shapefile cannot hold (write .gpkg)");
    // Clears errors left by earlier GDAL calls, so that the message below can only quote this
    // Create.
    CPLErrorReset();
    // The driver writes to m_out's path, not to the target, which is why messages use the separate
    // path string. Zero width, height and bands with GDT_Unknown is how GDAL is asked for a vector
    // dataset.
    m_ds.reset(driver->Create(m_out.Path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!m_ds) throw Error(path + ": cannot create it: " + TakeGdalError(driverName + " refused it"));
    std::vector<const char*> options;
    if (driverName == "GeoJSON" && !crs.Empty()) {
      options.push_back("RFC7946=YES");
      m_rfc7946 = true;
    }
    // GDAL reads the option list up to a null pointer, so this has to come last, even when no
    // option was added.
    options.push_back(nullptr);
    // A path such as out/roads.shp gives the layer name "roads"; other drivers take the name from
    // the spec.
    const std::string layerName =
        driverName == "ESRI Shapefile" ? std::filesystem::path(path).stem().string() : spec.name;
    m_layer = m_ds->CreateLayer(layerName.c_str(), const_cast<OGRSpatialReference*>(crs.Srs()),
                                GeometryType(spec), const_cast<char**>(options.data()));
    if (!m_layer) Fail("cannot create the layer");
    // Fields are created in the order of the spec, and Add depends on it: it uses a field's
    // position in m_spec.fields as its OGR index.
    for (const FieldSpec& field : spec.fields) {
      const OGRFieldType type = field.type == FieldType::Real      ? OFTReal
                                : field.type == FieldType::Integer ? OFTInteger64
                                                                   : OFTString;
      OGRFieldDefn definition(field.name.c_str(), type);
      if (m_layer->CreateField(&definition) != OGRERR_NONE) Fail("cannot create the field " + field.name);
    }
    // Drivers without native transactions refuse here. That isn't an error: the flag stays false,
    // features are written directly and Commit skips CommitTransaction.
    m_inTransaction = m_ds->StartTransaction() == OGRERR_NONE;
    // A refused transaction must not leave an error behind, since Commit treats a pending failure
    // as a failed output.
    CPLErrorReset();
  }

  void WritePoint(GeoPosition3 p, GeoProperties properties) override {
    OGRPoint point(p.x, p.y, p.z);
    // OGRPoint was built with a z, so a flat layer needs it removed to match the declared type.
    if (!m_spec.threeD) point.flattenTo2D();
    Add(point, properties);
  }
  void WriteLineString(std::span<const GeoPosition> line, GeoProperties properties) override {
    OGRLineString geometry;
    // FALSE skips zeroing the new points, as the loop sets each of them.
    geometry.setNumPoints(static_cast<int>(line.size()), FALSE);
    for (std::size_t i = 0; i < line.size(); ++i) geometry.setPoint(static_cast<int>(i), line[i].x, line[i].y);
    Add(geometry, properties);
  }
  void WriteLineString(std::span<const GeoPosition3> line, GeoProperties properties) override {
    OGRLineString geometry;
    geometry.setNumPoints(static_cast<int>(line.size()), FALSE);
    for (std::size_t i = 0; i < line.size(); ++i)
      geometry.setPoint(static_cast<int>(i), line[i].x, line[i].y, line[i].z);
    if (!m_spec.threeD) geometry.flattenTo2D();
    Add(geometry, properties);
  }
  void WritePolygon(std::span<const std::vector<GeoPosition>> rings, GeoProperties properties) override {
    OGRPolygon polygon;
    for (const auto& ring : rings) {
      OGRLinearRing r;
      for (const GeoPosition& p : ring) r.addPoint(p.x, p.y);
      // Appends the first point if the ring is open, so a, b, c becomes a, b, c, a; a ring that is
      // already closed is left alone.
      r.closeRings();
      // addRing stores a copy, so r may go out of scope with each pass.
      polygon.addRing(&r);
    }
    Add(polygon, properties);
  }
  void WritePolygon(std::span<const std::vector<GeoPosition3>> rings, GeoProperties properties) override {
    OGRPolygon polygon;
    for (const auto& ring : rings) {
      OGRLinearRing r;
      for (const GeoPosition3& p : ring) r.addPoint(p.x, p.y, p.z);
      r.closeRings();
      polygon.addRing(&r);
    }
    if (!m_spec.threeD) polygon.flattenTo2D();
    Add(polygon, properties);
  }

  // The order matters: commit the transaction, close the dataset so the driver flushes its files,
  // check for errors, and only then let m_out put the result in place. A throw at an earlier step
  // leaves m_out uncommitted.
  void Commit() override {
    if (m_inTransaction && m_ds->CommitTransaction() != OGRERR_NONE) Fail("cannot write the features");
    m_inTransaction = false;
    m_ds.reset();
    // Closing through the deleter returns no status, so GDAL's error state is what reveals a
    // failed final flush.
    if (CPLGetLastErrorType() == CE_Failure) Fail("cannot finish the file");
    m_out.Commit();
  }

  std::size_t FeatureCount() const override { return m_count; }
  bool Rfc7946() const override { return m_rfc7946; }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw Error(m_target + ": " + what + ": " + TakeGdalError("the driver gave no reason"));
  }

  // Shared end of the Write methods: matches properties to fields by name, then stores the
  // feature. Fields with no matching property stay unset.
  void Add(const OGRGeometry& geometry, GeoProperties properties) {
    OGRFeature feature(m_layer->GetLayerDefn());
    for (const GeoProperty& property : properties) {
      const auto it = std::find_if(m_spec.fields.begin(), m_spec.fields.end(),
                                   [&](const FieldSpec& f) { return f.name == property.name; });
      if (it == m_spec.fields.end()) throw Error(m_target + ": no field '" + std::string(property.name) + "'");
      // With fields {id, z}, the property "z" gets index 1.
      const int index = static_cast<int>(it - m_spec.fields.begin());
      std::visit(
          [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, double>) {
              // NaN and infinities become null, as many formats cannot store them.
              if (std::isfinite(value)) feature.SetField(index, value);
              else feature.SetFieldNull(index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              feature.SetField(index, static_cast<GIntBig>(value));
            } else if constexpr (std::is_same_v<T, bool>) {
              // FieldType has no boolean, so true and false are stored as 1 and 0.
              feature.SetField(index, value ? 1 : 0);
            } else {
              feature.SetField(index, std::string(value).c_str());
            }
          },
          property.value);
    }
    // SetGeometry clones, so the caller keeps its geometry.
    feature.SetGeometry(&geometry);
    if (m_layer->CreateFeature(&feature) != OGRERR_NONE) Fail("cannot write a feature");
    ++m_count;
  }

  std::string m_target;
  AtomicOutputFiles m_out;
  LayerSpec m_spec;
  std::unique_ptr<GDALDataset, DatasetCloser> m_ds;  // closed before m_out removes its directory
  // Owned by m_ds, so it dangles once Commit has closed the dataset; write nothing after that.
  OGRLayer* m_layer = nullptr;
  bool m_inTransaction = false;
  bool m_rfc7946 = false;
  std::size_t m_count = 0;
};

class GeoJsonSink final : public FeatureSink {
 public:
  explicit GeoJsonSink(const std::string& path) : m_file(path), m_json(m_file.Stream()) {}

  void WritePoint(GeoPosition3 p, GeoProperties properties) override { m_json.WritePoint(p, properties); }
  void WriteLineString(std::span<const GeoPosition> line, GeoProperties properties) override {
    m_json.WriteLineString(line, properties);
  }
  void WriteLineString(std::span<const GeoPosition3> line, GeoProperties properties) override {
    m_json.WriteLineString(line, properties);
  }
  void WritePolygon(std::span<const std::vector<GeoPosition>> rings, GeoProperties properties) override {
    m_json.WritePolygon(rings, properties);
  }
  // The streaming writer's polygons are flat; the elevations of a 3D ring
  // are dropped (a TIN without a CRS is rarely exported this way).
  void WritePolygon(std::span<const std::vector<GeoPosition3>> rings, GeoProperties properties) override {
    // Copies only x and y, keeping the order of rings, so the exterior stays first.
    std::vector<std::vector<GeoPosition>> flat;
    for (const auto& ring : rings) {
      flat.emplace_back();
      for (const GeoPosition3& p : ring) flat.back().push_back({p.x, p.y});
    }
    m_json.WritePolygon(flat, properties);
  }
  bool PreparesLines() const override { return true; }
  // Uses only its arguments and a static function, not m_json, so it does not disturb the output
  // being written.
  std::string PrepareLineString(std::span<const GeoPosition> line, GeoProperties properties) const override {
    return GeoJsonWriter::LineStringText(line, properties);
  }
  void WritePrepared(std::string_view prepared) override { m_json.WriteFeatureText(prepared); }
  void Commit() override {
    // Finish completes the JSON text in the stream, so it must precede the file's commit.
    m_json.Finish();
    m_file.Commit();
  }
  std::size_t FeatureCount() const override { return m_json.FeatureCount(); }

 private:
  // Must be declared before m_json, which is constructed from its stream and destroyed first.
  AtomicFile m_file;
  GeoJsonWriter m_json;
};

}  // namespace

// Reached only if a caller skips the PreparesLines check, or a sink returns true there without
// overriding this.
std::string FeatureSink::PrepareLineString(std::span<const GeoPosition>, GeoProperties) const {
  throw Error("this output cannot prepare lines ahead");
}

void FeatureSink::WritePrepared(std::string_view) { throw Error("this output cannot prepare lines ahead"); }

std::string VectorDriverFor(const std::string& path, const VectorOutputOptions& options) {
  // Runs for both branches, since OgrSink looks up its driver later without initialising GDAL
  // itself.
  InitGdal();
  if (!options.format.empty()) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(options.format.c_str());
    if (!driver || !driver->GetMetadataItem(GDAL_DCAP_VECTOR) || !driver->GetMetadataItem(GDAL_DCAP_CREATE))
      throw Error(path + ": '" + options.format + "' is not an OGR vector format that writes files");
    // Returns the driver's own spelling: lookup ignores case, so "geojson" comes back as
    // "GeoJSON", which the exact comparisons in OpenFeatureSink and OgrSink need.
    return driver->GetDescription();
  }
  const std::string ext = LowerExtension(path);
  if (ext == ".gpkg") return "GPKG";
  if (ext == ".shp") return "ESRI Shapefile";
  if (ext == ".geojson" || ext == ".json") return "GeoJSON";
  if (ext == ".fgb") return "FlatGeobuf";
  if (ext == ".kml") return "KML";
  if (ext == ".gml") return "GML";
  throw Error(path + ": no vector format for the extension '" + ext +
              "' (use .gpkg, .shp, .geojson or --format DRIVER)");
}

std::unique_ptr<FeatureSink> OpenFeatureSink(const std::string& path, const LayerSpec& layer, const Crs& crs,
                                             const VectorOutputOptions& options) {
  const std::string driver = VectorDriverFor(path, options);
  // Also applies when the format was forced by name, because the test is on the resolved driver
  // and not the extension.
  if (driver == "GeoJSON" && crs.Empty()) return std::make_unique<GeoJsonSink>(path);
  return std::make_unique<OgrSink>(path, driver, layer, crs);
}

}  // namespace tin
