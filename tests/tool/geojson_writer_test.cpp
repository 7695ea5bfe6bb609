/*
 * Writes features through GeoJsonWriter into a string stream and checks the text, in most tests by
 * reading it back with the strict JsonParser. Features go out one after another and Finish closes
 * the collection, so a document can be parsed only after that call. The tests cover geometry and
 * property values, ring closing and orientation, refusal of input GeoJSON cannot express, number
 * formatting, and output while the collection is still open. Line text made separately is compared
 * with directly written output byte for byte.
 */
#include "geojson_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "json_value.h"

namespace {

using tin::GeoJsonWriter;
using tin::GeoPosition;
using tin::testing::JsonParser;
using tin::testing::JsonValue;

// Uses EXPECT because ASSERT needs a function returning void. On failure the caller gets a null
// value, and its first member lookup then throws, which ends the test.
JsonValue ParseOrFail(const std::string& text) {
  std::string error;
  auto value = JsonParser::Parse(text, &error);
  EXPECT_TRUE(value.has_value()) << error << "\n" << text;
  return value ? *value : JsonValue{nullptr};
}

TEST(GeoJsonWriter, EmptyCollection) {
  std::ostringstream out;
  {
    // The writer is destroyed before the text is compared, so the destructor must add nothing
    // after Finish.
    GeoJsonWriter json(out);
    json.Finish();
  }
  EXPECT_EQ(out.str(), "{\"type\":\"FeatureCollection\",\"features\":[]}\n");
}

TEST(GeoJsonWriter, WritesEachGeometryWithProperties) {
  std::ostringstream out;
  GeoJsonWriter json(out);
  const GeoPosition line[] = {{0.1, 0.2}, {612345.678, 5712345.125}};
  json.WriteLineString(line, {{"elevation", 120.5}, {"index", 3}});
  json.WritePoint(GeoPosition{1, 2}, std::vector<tin::GeoProperty>{{"name", "a \"q\"\n"}, {"ok", true}});
  const tin::GeoPosition3 path[] = {{0, 0, 10}, {1, 1, 9.5}};
  json.WriteLineString(std::span<const tin::GeoPosition3>(path));
  const std::vector<std::vector<GeoPosition>> lines = {{{0, 0}, {1, 0}}, {{2, 2}, {3, 3}, {4, 2}}};
  // JSON has no NaN, so this property must come out as null and not make the document invalid.
  json.WriteMultiLineString(lines, std::vector<tin::GeoProperty>{{"nan", std::nan("")}});
  json.Finish();
  EXPECT_EQ(json.FeatureCount(), 4u);

  const JsonValue doc = ParseOrFail(out.str());
  EXPECT_EQ(doc["type"].String(), "FeatureCollection");
  const auto& features = doc["features"].Array();
  ASSERT_EQ(features.size(), 4u);
  const char* types[] = {"LineString", "Point", "LineString", "MultiLineString"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(features[i]["type"].String(), "Feature");
    EXPECT_EQ(features[i]["geometry"]["type"].String(), types[i]);
    // Holds for the third feature too, which was written without properties: the member is still
    // an object.
    EXPECT_TRUE(features[i]["properties"].IsObject());
  }
  // Coordinates read back to the same doubles.
  EXPECT_EQ(features[0]["geometry"]["coordinates"][0][0].Number(), 0.1);
  EXPECT_EQ(features[0]["geometry"]["coordinates"][1][1].Number(), 5712345.125);
  EXPECT_EQ(features[0]["properties"]["elevation"].Number(), 120.5);
  EXPECT_EQ(features[0]["properties"]["index"].Number(), 3);
  EXPECT_EQ(features[1]["properties"]["name"].String(), "a \"q\"\n");
  EXPECT_EQ(features[2]["geometry"]["coordinates"][1][2].Number(), 9.5);
  EXPECT_EQ(features[3]["geometry"]["coordinates"][1].Array().size(), 3u);
  EXPECT_TRUE(features[3]["properties"]["nan"].IsNull());
}

// Shoelace formula: positive for a counter-clockwise ring, negative for a clockwise one. The ring
// must be closed, since the sum runs over neighbouring pairs and does not join the last position
// to the first. A 10 by 10 square gives +100 or -100 depending on its direction.
double SignedArea(const tin::testing::JsonArray& ring) {
  double twice = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    twice += ring[i][0].Number() * ring[i + 1][1].Number() - ring[i + 1][0].Number() * ring[i][1].Number();
  return twice / 2;
}

TEST(GeoJsonWriter, PolygonRingsAreClosedAndOriented) {
  std::ostringstream out;
  GeoJsonWriter json(out);
  // Exterior clockwise and not closed; hole counter-clockwise and closed.
  const std::vector<std::vector<GeoPosition>> rings = {
      {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
      {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},
  };
  // Both rings come in the wrong direction, with signed areas -100 and +4, so the writer has to
  // turn them round.
  json.WritePolygon(rings, {{"node", 7}});
  json.Finish();
  const JsonValue doc = ParseOrFail(out.str());
  const auto& coordinates = doc["features"][0]["geometry"]["coordinates"].Array();
  ASSERT_EQ(coordinates.size(), 2u);
  for (const auto& ring : coordinates) {
    const auto& positions = ring.Array();
    // The exterior's four positions gain a closing one, while the hole already has its own and
    // must not get a second: five in both.
    ASSERT_EQ(positions.size(), 5u);
    EXPECT_EQ(positions.front()[0].Number(), positions.back()[0].Number());
    EXPECT_EQ(positions.front()[1].Number(), positions.back()[1].Number());
  }
  EXPECT_GT(SignedArea(coordinates[0].Array()), 0.0);  // counter-clockwise
  EXPECT_LT(SignedArea(coordinates[1].Array()), 0.0);  // clockwise
}

TEST(GeoJsonWriter, RefusesWhatGeoJsonCannotHold) {
  std::ostringstream out;
  GeoJsonWriter json(out);
  const GeoPosition one[] = {{0, 0}};
  EXPECT_THROW(json.WriteLineString(one), tin::Error);
  // Closed, but with three positions; a GeoJSON ring needs at least four.
  const std::vector<std::vector<GeoPosition>> thin = {{{0, 0}, {1, 1}, {0, 0}}};
  EXPECT_THROW(json.WritePolygon(thin), tin::Error);
  const GeoPosition bad[] = {{0, 0}, {std::numeric_limits<double>::infinity(), 1}};
  EXPECT_THROW(json.WriteLineString(bad), tin::Error);
}

// Lines whose text is made apart (on other threads) and then written give
// the document WriteLineString gives, byte for byte, mixed with features
// written directly too; a line GeoJSON cannot hold is refused when its text
// is made.
TEST(GeoJsonWriter, LineTextMadeApartWritesTheSameDocument) {
  // The second line runs back over itself, and 5000 positions follow in the third, so repeated
  // positions and long text are both compared.
  std::vector<std::vector<GeoPosition>> lines = {{{0.1, 0.2}, {612345.678, 5712345.125}}, {{-1, 0}, {1, 0}, {-1, 0}}};
  std::vector<GeoPosition> many(5000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = {i * 0.25, 1.0 / (1.0 + static_cast<double>(i))};
  lines.push_back(many);
  std::ostringstream direct, apart;
  {
    GeoJsonWriter a(direct), b(apart);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Properties hold views: the name's text must outlive them.
      const std::string name = "l\"" + std::to_string(k);
      // The quote in the name makes both ways of writing escape it.
      const std::vector<tin::GeoProperty> properties = {{"elevation", k * 0.5}, {"name", name}};
      a.WriteLineString(lines[k], properties);
      b.WriteFeatureText(GeoJsonWriter::LineStringText(lines[k], properties));
      a.WritePoint(GeoPosition{1, 2});
      b.WritePoint(GeoPosition{1, 2});
    }
    a.Finish();
    b.Finish();
    // One line and one point per round: three lines give 6 features, so features added as text are
    // counted like the others.
    EXPECT_EQ(b.FeatureCount(), 2 * lines.size());
  }
  EXPECT_EQ(apart.str(), direct.str());
  ParseOrFail(apart.str());
  const GeoPosition one[] = {{0, 0}};
  // The refusal comes from LineStringText itself, before a writer is involved, as the static call
  // shows.
  EXPECT_THROW(GeoJsonWriter::LineStringText(one, {}), tin::Error);
  const GeoPosition bad[] = {{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}};
  EXPECT_THROW(GeoJsonWriter::LineStringText(bad, {}), tin::Error);
}

TEST(GeoJsonWriter, NumbersAreShortestRoundTrip) {
  // Includes the largest finite double and a tiny one, where a fixed number of decimals would lose
  // the value.
  const double values[] = {0.0, -0.5, 1.0, 0.1, 1e-300, 1.7976931348623157e308, 612345.678};
  for (double v : values) {
    SCOPED_TRACE(v);
    const std::string text = tin::JsonNumber(v);
    // Exact comparison on purpose: the text must give back the same double, not a near one.
    EXPECT_EQ(std::stod(text), v);
    ASSERT_TRUE(JsonParser::Parse(text).has_value()) << text;
  }
  EXPECT_EQ(tin::JsonNumber(0.1), "0.1");
  EXPECT_EQ(tin::JsonNumber(120.0), "120");
}

TEST(GeoJsonWriter, StreamsLargeCollections) {
  // Many features go out through the stream before Finish.
  std::ostringstream out;
  GeoJsonWriter json(out);
  const GeoPosition line[] = {{0, 0}, {1, 1}};
  for (int i = 0; i < 5000; ++i) json.WriteLineString(line, {{"i", i}});
  // A feature takes about 100 characters, so 5000 make roughly half a million. The bound leaves
  // room for a buffer inside the writer, but fails if everything is held back until Finish.
  EXPECT_GT(out.str().size(), 100000u);
  json.Finish();
  const JsonValue doc = ParseOrFail(out.str());
  EXPECT_EQ(doc["features"].Array().size(), 5000u);
}

}  // namespace
