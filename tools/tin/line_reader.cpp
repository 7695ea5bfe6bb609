// Reading breaklines from GeoJSON with nlohmann::json. Every check names the
// feature it concerns, so that a bad line in a large file can be found.
#include "line_reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "error.h"

namespace tin {

namespace {

using Json = nlohmann::json;

// One instance serves one document, because Read hands m_lines away when it finishes. An Error
// thrown midway drops the lines gathered so far, so a caller gets either the whole document or
// nothing.
class Reader {
 public:
  Reader(const std::string& name, const LineFields& fields) : m_name(name), m_fields(fields) {}

  std::vector<InputLine> Read(const Json& root) {
    if (!root.is_object()) Fail(0, "not a GeoJSON object");
    const std::string type = TypeOf(root, 0);
    if (type == "FeatureCollection") {
      const auto it = root.find("features");
      if (it == root.end() || !it->is_array()) Fail(0, "a FeatureCollection without a \"features\" array");
      int n = 0;
      // The number goes up before the call, so the first feature is 1; Fail takes 0 to mean that
      // no feature is concerned.
      for (const Json& feature : *it) Feature(feature, ++n);
    } else if (type == "Feature") {
      Feature(root, 1);
    } else {
      // A bare geometry has no properties, so its lines keep breaks false and tag 0, and messages
      // call it feature 1. Unknown types also come this way and are refused in Geometry.
      Geometry(root, InputLine{{}, false, 0, 1});
    }
    // The move has to be spelled out: m_lines is a member, so a plain return would copy every
    // vertex.
    return std::move(m_lines);
  }

 private:
  [[noreturn]] void Fail(int feature, const std::string& what) const {
    if (feature > 0) throw Error(m_name + ": feature " + std::to_string(feature) + ": " + what);
    throw Error(m_name + ": " + what);
  }

  std::string TypeOf(const Json& object, int feature) const {
    const auto it = object.find("type");
    if (it == object.end() || !it->is_string()) Fail(feature, "no \"type\"");
    return it->get<std::string>();
  }

  void Feature(const Json& feature, int n) {
    if (!feature.is_object() || TypeOf(feature, n) != "Feature") Fail(n, "not a Feature");
    InputLine line;
    line.feature = n;
    const auto props = feature.find("properties");
    if (props != feature.end() && props->is_object()) {
      // A missing or null attribute leaves the default in place, while any other non-boolean, such
      // as 1 or "true", is an error.
      if (const auto b = props->find(m_fields.breaks); b != props->end() && !b->is_null()) {
        if (!b->is_boolean()) Fail(n, "\"" + m_fields.breaks + "\" must be true or false");
        line.breaks = b->get<bool>();
      }
      if (const auto t = props->find(m_fields.tag); t != props->end() && !t->is_null()) {
        // The parser stores 5.0 as a floating-point number, so it is refused here although its
        // value is whole.
        if (!t->is_number_integer() || t->get<long long>() < std::numeric_limits<int>::min() ||
            t->get<long long>() > std::numeric_limits<int>::max())
          Fail(n, "\"" + m_fields.tag + "\" must be a 32-bit integer");
        line.tag = static_cast<int>(t->get<long long>());
      }
    }
    const auto geometry = feature.find("geometry");
    if (geometry == feature.end() || !geometry->is_object()) Fail(n, "no geometry");
    Geometry(*geometry, std::move(line));
  }

  // The line arrives with its attributes set and no vertices. A LineString fills it and moves it
  // into m_lines; a MultiLineString uses it only as a source of attributes.
  void Geometry(const Json& g, InputLine line) {
    const int n = line.feature;
    const std::string type = TypeOf(g, n);
    const auto coords = g.find("coordinates");
    if (coords == g.end() || !coords->is_array()) Fail(n, "a geometry without \"coordinates\"");
    if (type == "LineString") {
      Positions(*coords, line);
      m_lines.push_back(std::move(line));
    } else if (type == "MultiLineString") {
      for (const Json& part : *coords) {
        // Each part gets a fresh line, so three parts under tag 7 become three lines with tag 7.
        // An empty coordinates array adds none and is no error.
        InputLine piece{{}, line.breaks, line.tag, n};
        Positions(part, piece);
        m_lines.push_back(std::move(piece));
      }
    } else {
      Fail(n, "a " + type + ", not a LineString or MultiLineString");
    }
  }

  void Positions(const Json& array, InputLine& line) const {
    const int n = line.feature;
    // The array test must come first, since size() on a JSON object counts its members, and an
    // object with two of them would pass.
    if (!array.is_array() || array.size() < 2) Fail(n, "a line needs at least two positions");
    for (const Json& p : array) {
      if (!p.is_array() || p.size() < 2 || p.size() > 3) Fail(n, "a position must be two or three numbers");
      // The third value starts as NaN and is overwritten only when given: [1, 2] becomes (1, 2,
      // NaN). The finite test below sees only values present in the file, so this default does not
      // trip it.
      double v[3] = {0.0, 0.0, std::nan("")};
      for (std::size_t k = 0; k < p.size(); ++k) {
        if (!p[k].is_number()) Fail(n, "a position must be two or three numbers");
        v[k] = p[k].get<double>();
        if (!std::isfinite(v[k])) Fail(n, "a coordinate is not finite");
      }
      line.vertices.push_back(LineVertex{v[0], v[1], v[2]});
    }
  }

  std::string m_name;
  LineFields m_fields;
  std::vector<InputLine> m_lines;
};

}  // namespace

std::vector<InputLine> ParseGeoJsonLines(const std::string& text, const std::string& name, const LineFields& fields) {
  Json root;
  try {
    // Only the parsing is inside the try, so an Error from Reader keeps its own wording. The base
    // exception also covers a number too large for a double, such as 1e999.
    root = Json::parse(text);
  } catch (const Json::exception& e) {
    throw Error(name + ": not valid JSON: " + e.what());
  }
  return Reader(name, fields).Read(root);
}

std::vector<InputLine> ReadGeoJsonLines(const std::string& path, const LineFields& fields) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(SystemErrorMessage(path, "cannot open", errno));
  std::ostringstream text;
  // An empty file leaves the text empty, and the parser then reports it as invalid JSON.
  text << in.rdbuf();
  if (in.bad()) throw Error(SystemErrorMessage(path, "cannot read", errno));
  return ParseGeoJsonLines(text.str(), path, fields);
}

}  // namespace tin
