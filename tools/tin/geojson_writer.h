// Streaming GeoJSON FeatureCollection writer, in RFC 7946's shape. It
// writes coordinates as given, so a file is RFC 7946 only when they are
// WGS 84 longitude/latitude; the tool uses it for TINs without a CRS (and
// GDAL, which reprojects, for those with one: vector_writer.h).
//
// Features are written as they come, so a collection of any size needs only
// a small buffer. Numbers are written in the shortest form that reads back
// to the same double (std::to_chars). Coordinates must be finite (GeoJSON
// has no NaN): a non-finite one throws tin::Error. A NaN or infinite
// property value is written as null.
//
// Polygon rings are closed when the caller did not repeat the first
// position, and oriented as RFC 7946 asks (exterior counter-clockwise, holes
// clockwise). A LineString needs two positions, a ring three distinct ones;
// fewer throw tin::Error. After an Error the document is incomplete and is
// to be discarded (write it through an AtomicFile, which does that).
//
// Usage:
//   GeoJsonWriter json(out);
//   json.WriteLineString(line, {{"elevation", 120.0}});
//   json.Finish();   // closes the collection; a writer not finished leaves
//                    // an incomplete document (the atomic file discards it)
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"

namespace tin {

struct GeoPosition {
  double x;
  double y;
};

struct GeoPosition3 {
  double x;
  double y;
  double z;
};

struct GeoProperty {
  std::string_view name;
  std::variant<double, std::int64_t, std::string_view, bool> value;

  GeoProperty(std::string_view n, double v) : name(n), value(v) {}
  GeoProperty(std::string_view n, int v) : name(n), value(std::int64_t{v}) {}
  GeoProperty(std::string_view n, std::int64_t v) : name(n), value(v) {}
  GeoProperty(std::string_view n, std::string_view v) : name(n), value(v) {}
  GeoProperty(std::string_view n, const char* v) : name(n), value(std::string_view(v)) {}
  GeoProperty(std::string_view n, bool v) : name(n), value(v) {}
};

using GeoProperties = std::span<const GeoProperty>;

class GeoJsonWriter {
 public:
  // Writes the collection's opening at once.
  explicit GeoJsonWriter(std::ostream& out);
  GeoJsonWriter(const GeoJsonWriter&) = delete;
  GeoJsonWriter& operator=(const GeoJsonWriter&) = delete;
  // Flushes what is buffered but does not close the collection.
  ~GeoJsonWriter();

  void WritePoint(GeoPosition p, GeoProperties properties = {});
  void WritePoint(GeoPosition3 p, GeoProperties properties = {});
  void WriteLineString(std::span<const GeoPosition> line, GeoProperties properties = {});
  void WriteLineString(std::span<const GeoPosition3> line, GeoProperties properties = {});
  void WriteMultiLineString(std::span<const std::vector<GeoPosition>> lines,
                            GeoProperties properties = {});
  // rings[0] is the exterior, the others holes.
  void WritePolygon(std::span<const std::vector<GeoPosition>> rings,
                    GeoProperties properties = {});

  void WriteLineString(std::span<const GeoPosition> line,
                       std::initializer_list<GeoProperty> properties) {
    WriteLineString(line, GeoProperties(properties.begin(), properties.size()));
  }
  void WritePolygon(std::span<const std::vector<GeoPosition>> rings,
                    std::initializer_list<GeoProperty> properties) {
    WritePolygon(rings, GeoProperties(properties.begin(), properties.size()));
  }

  // A LineString feature's text as WriteLineString writes it, without what
  // joins it to the others: made on any thread, then written by
  // WriteFeatureText in the collection's order. Throws as WriteLineString.
  static std::string LineStringText(std::span<const GeoPosition> line, GeoProperties properties);
  void WriteFeatureText(std::string_view text);

  // Closes the collection and flushes; the stream's state tells whether all
  // of it was written.
  void Finish();

  std::size_t FeatureCount() const { return m_features; }

 private:
  void BeginFeature(std::string_view type);
  void EndFeature(GeoProperties properties);
  void Number(double v);
  void Position(const GeoPosition& p);
  void Position(const GeoPosition3& p);
  template <class P>
  void LineString(std::span<const P> line, GeoProperties properties);
  void Ring(std::span<const GeoPosition> ring, bool exterior);
  void String(std::string_view s);
  void Raw(std::string_view s) { m_buffer.append(s); }
  void MaybeFlush();
  void Flush();

  std::ostream& m_out;
  std::string m_buffer;
  std::size_t m_features = 0;
  bool m_finished = false;
  bool m_bare = false;  // makes one feature's text for LineStringText
};

// Escapes s as a JSON string, with the quotes.
std::string JsonString(std::string_view s);
// The shortest round-tripping text of a finite double ("1", "0.1", "1e+300").
std::string JsonNumber(double v);

}  // namespace tin
