/*
 * Checks how GeoJSON text becomes break lines, and what is said when it cannot. The tests pass
 * literal text to tin::ParseGeoJsonLines and look at the returned lines or at the message of the
 * tin::Error thrown. Together they fix the mapping from features to lines, the choice of attribute
 * names and the wording that leads a user to the bad feature. No test touches the disk; the second
 * argument is just the name that starts the messages.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "error.h"

namespace {

TEST(ParseGeoJsonLines, FeaturesPartsAndAttributes) {
  // Two features give three lines, because each part of a MultiLineString becomes a line of its
  // own and repeats the feature's attributes.
  const auto lines = tin::ParseGeoJsonLines(
      R"({"type": "FeatureCollection", "features": [
           {"type": "Feature", "properties": {"breaks": true, "tag": -4},
            "geometry": {"type": "MultiLineString", "coordinates": [[[0, 0, 1.5], [1, 1, 2.5]], [[2, 2], [3, 3], [4, 5]]]}},
           {"type": "Feature", "properties": null, "geometry": {"type": "LineString", "coordinates": [[7, 8], [9, 10, 11]]}}]})",
      "x.geojson");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].breaks && lines[1].breaks && !lines[2].breaks);
  EXPECT_EQ(lines[1].tag, -4);
  // Null properties are accepted and leave the defaults: no break and tag 0.
  EXPECT_EQ(lines[2].tag, 0);
  // Features are counted from 1, and both parts of the first one come before this line.
  EXPECT_EQ(lines[2].feature, 2);
  EXPECT_EQ(lines[0].vertices[1].z, 2.5);
  EXPECT_EQ(lines[1].vertices.size(), 3u);
  // A vertex without a third number gets NaN as its z, so a missing height cannot pass for 0.
  EXPECT_TRUE(std::isnan(lines[1].vertices[0].z));
  EXPECT_EQ(lines[2].vertices[1].z, 11.0);
  EXPECT_EQ(tin::ParseGeoJsonLines(R"({"type": "LineString", "coordinates": [[0, 0], [1, 0]]})", "g").size(), 1u);
}

// Other attributes name the break type and the tag (--breaks-field,
// --tag-field).
TEST(ParseGeoJsonLines, ChosenAttributes) {
  // The first feature also holds "breaks" and "tag" with other values, so a parser that ignored
  // the chosen names would return false and 1 instead of true and 17.
  const std::string text = R"({"type": "FeatureCollection", "features": [
      {"type": "Feature", "properties": {"kind": true, "code": 17, "breaks": false, "tag": 1},
       "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 0]]}},
      {"type": "Feature", "properties": {"kind": false},
       "geometry": {"type": "LineString", "coordinates": [[0, 1], [1, 1]]}}]})";
  const auto lines = tin::ParseGeoJsonLines(text, "x", tin::LineFields{"kind", "code"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].breaks);
  EXPECT_EQ(lines[0].tag, 17);
  EXPECT_FALSE(lines[1].breaks);
  try {
    // With the names swapped, 17 arrives as the break type. It must be refused, not converted, and
    // the message must quote the chosen name.
    tin::ParseGeoJsonLines(text, "x", tin::LineFields{"code", "kind"});
    ADD_FAILURE() << "a number taken as the break type";
  } catch (const tin::Error& e) {
    EXPECT_STREQ(e.what(), "x: feature 1: \"code\" must be true or false");
  }
}

TEST(ParseGeoJsonLines, BadInputNamesTheFeature) {
  struct Case {
    const char* text;
    // A fragment to be found anywhere in the message, not the whole text.
    const char* message;
  };
  for (const Case& c : {
           Case{"[1, 2", "x: not valid JSON"},
           Case{"[1, 2]", "x: not a GeoJSON object"},
           Case{R"({"type": "FeatureCollection"})", "without a \"features\" array"},
           Case{R"({"type": "Feature", "geometry": {"type": "Polygon", "coordinates": []}})", "feature 1: a Polygon"},
           Case{R"({"type": "Feature", "geometry": null})", "feature 1: no geometry"},
           Case{R"({"type": "LineString", "coordinates": [[0, 0], [1, "a"]]})", "two or three numbers"},
           Case{R"({"type": "LineString", "coordinates": [[0, 0], [1, 2, 3, 4]]})", "two or three numbers"},
           Case{R"({"type": "Feature", "properties": {"tag": 1e12}, "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}})",
                "\"tag\" must be a 32-bit integer"},
           Case{R"({"type": "Feature", "properties": {"breaks": 1}, "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}})",
                "\"breaks\" must be true or false"},
       }) {
    SCOPED_TRACE(c.text);
    try {
      tin::ParseGeoJsonLines(c.text, "x");
      ADD_FAILURE() << "accepted";
    } catch (const tin::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
