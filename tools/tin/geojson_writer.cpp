// GeoJSON text is assembled in a buffer that is handed to the stream each
// time it passes c_flushSize, so memory stays flat however many features are
// written. Numbers go through std::to_chars' shortest round-trip form, which
// is also locale-independent (streams would honour a global locale).
#include "geojson_writer.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "error.h"

namespace tin {

namespace {

// 65536 bytes; the buffer can pass this, because the size is tested only between features and at
// intervals inside long lines.
constexpr std::size_t c_flushSize = std::size_t{1} << 16;

template <class P>
bool SamePlace(const P& a, const P& b) {
  // Exact comparison is intended: only a true repeat of the first position counts as closing a
  // ring.
  return a.x == b.x && a.y == b.y;
}

}  // namespace

std::string JsonNumber(double v) {
  char text[32];
  auto [ptr, ec] = std::to_chars(text, text + sizeof text, v);
  (void)ec;  // 32 characters hold any double
  return std::string(text, ptr);
}

std::string JsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char* const hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

GeoJsonWriter::GeoJsonWriter(std::ostream& out) : m_out(out) {
  // The extra 4096 bytes give the feature that crosses the flush size some room before the string
  // must reallocate.
  m_buffer.reserve(c_flushSize + 4096);
  Raw("{\"type\":\"FeatureCollection\",\"features\":[");
}

GeoJsonWriter::~GeoJsonWriter() { Flush(); }

void GeoJsonWriter::Flush() {
  // A bare writer keeps its text in m_buffer, where LineStringText collects it, so it must not be
  // emptied here.
  if (!m_bare && !m_buffer.empty()) {
    m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_buffer.clear();
  }
}

void GeoJsonWriter::MaybeFlush() {
  if (!m_bare && m_buffer.size() >= c_flushSize) Flush();
}

void GeoJsonWriter::Finish() {
  // A second call does nothing, so the closing brackets cannot be written twice.
  if (m_finished) return;
  m_finished = true;
  // With no features the result ends in "[]}"; otherwise the bracket goes on a line of its own.
  Raw(m_features ? "\n]}\n" : "]}\n");
  Flush();
  m_out.flush();
}

void GeoJsonWriter::Number(double v) {
  char text[32];
  auto [ptr, ec] = std::to_chars(text, text + sizeof text, v);
  (void)ec;
  m_buffer.append(text, ptr);
}

void GeoJsonWriter::Position(const GeoPosition& p) {
  // Checked before any character is added, as to_chars would write "nan" or "inf", which JSON does
  // not allow.
  if (!std::isfinite(p.x) || !std::isfinite(p.y))
    throw Error("GeoJSON: a coordinate is not a finite number");
  Raw("[");
  Number(p.x);
  Raw(",");
  Number(p.y);
  Raw("]");
}

void GeoJsonWriter::Position(const GeoPosition3& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    throw Error("GeoJSON: a coordinate is not a finite number");
  Raw("[");
  Number(p.x);
  Raw(",");
  Number(p.y);
  Raw(",");
  Number(p.z);
  Raw("]");
}

void GeoJsonWriter::String(std::string_view s) { m_buffer += JsonString(s); }

void GeoJsonWriter::BeginFeature(std::string_view type) {
  if (m_finished) throw Error("GeoJSON: feature written after the collection was closed");
  // The counter picks the separator: a plain newline before the first feature, a comma and newline
  // before later ones. A bare writer skips both the separator and the count.
  if (!m_bare) Raw(m_features++ ? ",\n" : "\n");
  Raw("{\"type\":\"Feature\",\"geometry\":{\"type\":\"");
  Raw(type);
  Raw("\",\"coordinates\":");
}

// Closes the geometry object that BeginFeature left open, then writes the properties. Flushing
// waits until the feature is complete.
void GeoJsonWriter::EndFeature(GeoProperties properties) {
  Raw("},\"properties\":{");
  bool first = true;
  for (const GeoProperty& property : properties) {
    if (!first) Raw(",");
    first = false;
    String(property.name);
    Raw(":");
    if (auto* d = std::get_if<double>(&property.value)) {
      if (std::isfinite(*d)) Number(*d);
      else Raw("null");
    } else if (auto* i = std::get_if<std::int64_t>(&property.value)) {
      char text[24];
      auto [ptr, ec] = std::to_chars(text, text + sizeof text, *i);
      (void)ec;
      m_buffer.append(text, ptr);
    } else if (auto* s = std::get_if<std::string_view>(&property.value)) {
      String(*s);
    } else {
      Raw(std::get<bool>(property.value) ? "true" : "false");
    }
  }
  Raw("}}");
  MaybeFlush();
}

void GeoJsonWriter::WritePoint(GeoPosition p, GeoProperties properties) {
  BeginFeature("Point");
  Position(p);
  EndFeature(properties);
}

void GeoJsonWriter::WritePoint(GeoPosition3 p, GeoProperties properties) {
  BeginFeature("Point");
  Position(p);
  EndFeature(properties);
}

namespace {

template <class P>
void CheckLine(std::span<const P> line) {
  // The writers call this before BeginFeature, so a line that is too short throws without leaving
  // half a feature in the buffer.
  if (line.size() < 2) throw Error("GeoJSON: a LineString needs at least two positions");
}

}  // namespace

template <class P>
void GeoJsonWriter::LineString(std::span<const P> line, GeoProperties properties) {
  CheckLine(line);
  BeginFeature("LineString");
  Raw("[");
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i) Raw(",");
    Position(line[i]);
    // Tests the buffer once per 1024 positions, so a very long line does not pile up in memory.
    if ((i & 1023) == 1023) MaybeFlush();
  }
  Raw("]");
  EndFeature(properties);
}

std::string GeoJsonWriter::LineStringText(std::span<const GeoPosition> line, GeoProperties properties) {
  // A bare writer (no separator, no flushing: nothing reaches its stream)
  // writes the text exactly as WriteLineString would.
  std::ostream none(nullptr);
  // The constructor has already put the collection's opening into the buffer; the swap below drops
  // that text along with the reserved memory.
  GeoJsonWriter text(none);
  text.m_bare = true;
  std::string().swap(text.m_buffer);  // not the stream buffer's reserve: many texts may wait at once
  text.LineString(line, properties);
  text.m_finished = true;
  return std::move(text.m_buffer);
}

void GeoJsonWriter::WriteFeatureText(std::string_view text) {
  if (m_finished) throw Error("GeoJSON: feature written after the collection was closed");
  // Adds the separator that LineStringText left out and counts the feature, so prepared texts and
  // directly written features can be mixed.
  Raw(m_features++ ? ",\n" : "\n");
  Raw(text);
  MaybeFlush();
}

void GeoJsonWriter::WriteLineString(std::span<const GeoPosition> line, GeoProperties properties) {
  LineString(line, properties);
}

void GeoJsonWriter::WriteLineString(std::span<const GeoPosition3> line, GeoProperties properties) {
  LineString(line, properties);
}

void GeoJsonWriter::WriteMultiLineString(std::span<const std::vector<GeoPosition>> lines,
                                         GeoProperties properties) {
  // All lines are checked before the feature is begun; an empty list passes and gives an empty
  // coordinates array.
  for (const auto& line : lines) CheckLine(std::span<const GeoPosition>(line));
  BeginFeature("MultiLineString");
  Raw("[");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) Raw(",");
    Raw("[");
    for (std::size_t i = 0; i < lines[k].size(); ++i) {
      if (i) Raw(",");
      Position(lines[k][i]);
    }
    Raw("]");
    MaybeFlush();
  }
  Raw("]");
  EndFeature(properties);
}

// Writes one ring closed and in the wanted direction, whichever way the caller listed it and
// whether or not the first position was repeated.
void GeoJsonWriter::Ring(std::span<const GeoPosition> ring, bool exterior) {
  std::size_t n = ring.size();
  if (n >= 2 && SamePlace(ring[0], ring[n - 1])) --n;  // drop the closing repeat
  if (n < 3) throw Error("GeoJSON: a polygon ring needs at least three positions");
  // Shoelace sum, taken relative to the first position so that large
  // coordinates do not swamp the area.
  double twiceArea = 0.0;
  // The sum is twice the signed area, positive for counter-clockwise. The square (0,0), (1,0),
  // (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, so it is kept as an exterior and reversed as a hole.
  for (std::size_t i = 0; i < n; ++i) {
    const GeoPosition& a = ring[i];
    const GeoPosition& b = ring[(i + 1) % n];
    twiceArea += (a.x - ring[0].x) * (b.y - ring[0].y) - (b.x - ring[0].x) * (a.y - ring[0].y);
  }
  const bool reverse = exterior ? twiceArea < 0.0 : twiceArea > 0.0;
  Raw("[");
  for (std::size_t k = 0; k <= n; ++k) {
    // The ring starts at position 0 either way and returns to it at k == n. For n = 4 the reversed
    // order is 0, 3, 2, 1, 0.
    const std::size_t i = k == n ? 0 : (reverse ? (n - k) % n : k);
    if (k) Raw(",");
    Position(ring[i]);
  }
  Raw("]");
}

void GeoJsonWriter::WritePolygon(std::span<const std::vector<GeoPosition>> rings,
                                 GeoProperties properties) {
  if (rings.empty()) throw Error("GeoJSON: a polygon needs an exterior ring");
  // Repeats the size test of Ring for every ring up front, so a bad hole is refused before any of
  // the polygon's text is written.
  for (const auto& ring : rings) {
    std::size_t n = ring.size();
    if (n >= 2 && SamePlace(ring[0], ring[n - 1])) --n;
    if (n < 3) throw Error("GeoJSON: a polygon ring needs at least three positions");
  }
  BeginFeature("Polygon");
  Raw("[");
  for (std::size_t k = 0; k < rings.size(); ++k) {
    if (k) Raw(",");
    Ring(rings[k], k == 0);
  }
  Raw("]");
  EndFeature(properties);
}

}  // namespace tin
