// The file-name set of a TIN directory and the format versions.
#pragma once

#include <cwchar>

// Format versions, and the thresholds the system tests.
enum Tin_Version : int {
  TinVersion60000 = 60000,  // oldest; also the old naming scheme
  TinVersion60100 = 60100,  // also the current naming scheme
  TinVersion60200 = 60200,  // from here the environment stores the version as an integer
  TinVersion70001 = 70001,  // written by every save asked for a version below 80000
  TinVersion80000 = 80000,  // first version with edge records
  TinVersion80001 = 80001,
  TinVersion90000 = 90000,
  TinVersion90001 = 90001,  // current
};

// The sixteen paths of one TIN, each a zero-terminated fixed array.
struct TinFileNames {
  static constexpr int c_pathLength = 2048;
  enum Slot {
    Environment = 0,
    NodeInfo = 1,
    Mask = 2,
    NodeXY = 3,
    NodeZ = 4,
    TriangleNodes = 5,
    TriangleEdges = 6,
    Hull = 7,
    NodeValues = 8,
    NodeDescriptions = 9,
    EdgeValues = 10,
    EdgeDescriptions = 11,
    TriangleValues = 12,
    TriangleDescriptions = 13,
    Projection = 14,
    Metadata = 15,
    SlotCount = 16,
  };
  wchar_t path[SlotCount][c_pathLength];

  void Clear() {
    for (auto& p : path) p[0] = 0;
  }
};
