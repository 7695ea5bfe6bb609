/*
 * Exercises the engine object through its calls and its directly accessible members, without
 * opening a TIN. Each test builds its own Tessaron, so no state passes between tests. Inside a
 * test the order matters, because tolerances, the Z factor and the tracked area carry over from
 * one statement to the next.
 */
#include "tessaron/core/tessaron.h"

#include <gtest/gtest.h>

namespace {

TEST(Tessaron, Defaults) {
  Tessaron e;
  // Starts at -1 so that the zero expected below has to come from GetEnvironment.
  int n = -1;
  EXPECT_EQ(e.GetEnvironment(TinEnv_NodeCount, &n), TinOk);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(e.GetZFactor(), 1.0f);
  EXPECT_EQ(e.GetNodataValue(), -3.4028235e38f);
  EXPECT_EQ(e.GetVersion(), 90001);
  EXPECT_EQ(e.GetSearchType(), SearchDefault);
  EXPECT_DOUBLE_EQ(e.GetDefaultSnappingTolerance(), 1e-13);
  EXPECT_DOUBLE_EQ(e.GetBreaklineSnappingTolerance(), 1e-11);
  EXPECT_DOUBLE_EQ(e.GetTriangleZero(), 1e-11);
  EXPECT_DOUBLE_EQ(e.GetInterpolationTolerance(), 1e-10);
  EXPECT_EQ(e.m_accessMode, 10);
  EXPECT_EQ(e.m_batterySize, 1);
  EXPECT_EQ(e.m_tdenv.GetCount(), 1);
  EXPECT_EQ(e.GetFileNamse()->path[0][0], 0);
  XYbox box;
  e.GetEnvironment(TinEnv_Extent, &box);
  EXPECT_GT(box.xmin, box.xmax);  // empty
  e.SetDefaults();                // a second call leaks nothing (ASan)
  EXPECT_EQ(e.m_tdenv.GetCount(), 1);
}

TEST(Tessaron, ToleranceDerivation) {
  Tessaron e;
  const XYbox small{0, 0, 3, 4};
  // The expected values equal ten times RelativeTolerance of the largest coordinate: 4 gives 1e-13
  // and so 1e-12, while 1e6 + 1 gives 1e-7 and so 1e-6.
  e.DefineTolerances(&small);
  EXPECT_DOUBLE_EQ(e.GetDefaultSnappingTolerance(), 1e-12);
  const XYbox utm{1e6, 0, 1e6 + 1, 1};
  e.DefineTolerances(&utm);
  EXPECT_DOUBLE_EQ(e.GetDefaultSnappingTolerance(), 1e-6);
  EXPECT_DOUBLE_EQ(e.m_triangleCursor.snapTolerance, 1e-6);
  EXPECT_DOUBLE_EQ(e.m_triangleCursor.edgeTolerance, 200 * 1e-6);
  EXPECT_DOUBLE_EQ(e.SetSnappingTolerance(0.5), 1e-6);  // returns the previous one
  // The request of 0.5 was capped at 0.001, and the breakline tolerance ends at the same value.
  EXPECT_DOUBLE_EQ(e.GetDefaultSnappingTolerance(), 0.001);
  EXPECT_DOUBLE_EQ(e.GetBreaklineSnappingTolerance(), 0.001);
  EXPECT_DOUBLE_EQ(e.SetSnappingTolerance(-1), 0.001);  // ignored
  EXPECT_DOUBLE_EQ(e.GetDefaultSnappingTolerance(), 0.001);
}

TEST(Tessaron, IsWithinTolerance) {
  Tessaron e;
  e.SetSnappingTolerance(1e-3);
  // The distance is 6e-4 * sqrt(2), about 8.5e-4 and below 1e-3. With 8e-4 on both axes it is
  // about 1.13e-3, although either axis alone would pass.
  EXPECT_TRUE(e.IsWithinTolerance(DDpoint{0, 0}, DDpoint{6e-4, 6e-4}));
  EXPECT_FALSE(e.IsWithinTolerance(DDpoint{0, 0}, DDpoint{8e-4, 8e-4}));  // inside the box, outside the circle
  EXPECT_FALSE(e.IsWithinTolerance(DDpoint{0, 0}, DDpoint{2e-3, 0}));
  // The exact-coincidence floor applies whatever the tolerance in force.
  e.m_snapping = TinTolerance{1e-20, 1e-40, 1e-38};
  EXPECT_TRUE(e.IsWithinTolerance(DDpoint{1, 1}, DDpoint{1 + 1e-15, 1}));
}

TEST(Tessaron, ZRangeThroughTheEnvironment) {
  Tessaron e;
  float range[2];
  e.GetEnvironment(TinEnv_ZRange, range);
  EXPECT_EQ(range[0], 3.4028235e38f);  // no elevation yet: copied unchanged
  EXPECT_EQ(range[1], -3.4028235e38f);
  float stored[2] = {1, 5};
  // Stored while the Z factor is still 1, so 1 and 5 go in unchanged.
  e.PutEnvironment(TinEnv_ZRange, stored);
  e.SetZFactor(-2);
  e.GetEnvironment(TinEnv_ZRange, range);
  // A negative factor reverses the order: 1 and 5 become -2 and -10, and the pair is swapped to
  // keep the minimum first. Writing it back divides by -2 and swaps again.
  EXPECT_EQ(range[0], -10.0f);
  EXPECT_EQ(range[1], -2.0f);
  float out[2] = {-10, -2};
  e.PutEnvironment(TinEnv_ZRange, out);
  EXPECT_EQ(e.m_zMin, 1.0f);
  EXPECT_EQ(e.m_zMax, 5.0f);
}

TEST(Tessaron, EnvironmentKeys) {
  Tessaron e;
  int value = 0;
  EXPECT_EQ(e.PutEnvironment(TinEnv_SelectedTriangleCount, &value), TinInvalidArgument);
  EXPECT_EQ(e.GetEnvironment(static_cast<Tin_Environment>(12), &value), TinInvalidArgument);
  EXPECT_EQ(e.GetEnvironment(static_cast<Tin_Environment>(17), &value), TinInvalidArgument);
  double d = 2.5;
  EXPECT_EQ(e.PutEnvironment(TinEnv_Real4, &d), TinOk);
  d = 0;
  e.GetEnvironment(TinEnv_Real4, &d);
  EXPECT_EQ(d, 2.5);
  float f = 3.0f;
  // This key is written from a float but read into a double, so the buffer type depends on the
  // direction.
  EXPECT_EQ(e.PutEnvironment(TinEnv_ZFactor, &f), TinOk);
  e.GetEnvironment(TinEnv_ZFactor, &d);
  EXPECT_EQ(d, 3.0);
  // Checking the member as well as the round trip catches two keys with swapped storage, which a
  // round trip alone would pass.
  struct IntKey {
    Tin_Environment key;
    int* member;
  } keys[] = {{TinEnv_NodeCount, &e.m_nodeCount},       {TinEnv_TriangleCount, &e.m_triangleCount},
              {TinEnv_Int2, &e.m_envInt2},              {TinEnv_Int9, &e.m_envInt9},
              {TinEnv_DataTriangleCount, &e.m_dataTriangleCount}, {TinEnv_DataNodeCount, &e.m_dataNodeCount}};
  for (const IntKey& k : keys) {
    SCOPED_TRACE(k.key);
    int v = 1234;
    EXPECT_EQ(e.PutEnvironment(k.key, &v), TinOk);
    EXPECT_EQ(*k.member, 1234);
    v = 0;
    EXPECT_EQ(e.GetEnvironment(k.key, &v), TinOk);
    EXPECT_EQ(v, 1234);
  }
}

TEST(Tessaron, ZFactorAndUndo) {
  Tessaron e;
  EXPECT_EQ(e.SetZFactor(2.0f), 1.0f);
  float z = 10.0f;
  e.UndoZFactor(z);
  EXPECT_EQ(z, 5.0f);
  float nodata = e.GetNodataValue();
  // Nodata is a marker, not an elevation: halving it would give about -1.7e38, which no longer
  // compares equal to it.
  e.UndoZFactor(nodata);
  EXPECT_EQ(nodata, e.GetNodataValue());
  double dz = 10.0;
  e.UndoZFactor(dz);
  EXPECT_EQ(dz, 5.0);
}

TEST(Tessaron, AccessModes) {
  Tessaron e;
  struct Case {
    int mode;
    bool editable;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {5, false}, {10, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    e.m_accessMode = c.mode;
    EXPECT_EQ(e.IsEditable(), c.editable);
  }
  // The mode is still -1 from the last case, so an engine that is not editable can still report
  // itself writable.
  EXPECT_TRUE(e.IsWritable());  // nothing bound
}

TEST(Tessaron, ModifiedAreaTracking) {
  Tessaron e;
  e.TrackModifiedArea(Extent2D{1, 2, 3, 4});  // off: ignored
  e.StartTrackingModifiedArea();
  EXPECT_TRUE(e.IsTrackingModifiedAreaEnabled());
  e.TrackModifiedArea(Extent2D{1, 2, 3, 4});
  // Merging keeps the outer limit on each side: {1, 2, 3, 4} and {0, 5, 2, 6} give {0, 2, 3, 6}.
  e.TrackModifiedArea(Extent2D{0, 5, 2, 6});
  Extent2D a = e.GetModifiedArea();
  EXPECT_EQ(a.xmin, 0);
  EXPECT_EQ(a.ymin, 2);
  EXPECT_EQ(a.xmax, 3);
  EXPECT_EQ(a.ymax, 6);
  e.StopTrackingModifiedArea();
  a = e.GetModifiedArea();
  EXPECT_GT(a.xmin, a.xmax);
}

TEST(Tessaron, ErrorInfo) {
  Tessaron e;
  // The code passed in comes straight back, so a failing operation can record and return it in one
  // statement.
  EXPECT_EQ(e.SetErrorInfo(L"Failed to open tnod file", L"BasicOpenTin", TinOpenFailed), TinOpenFailed);
  EXPECT_EQ(e.GetErrorInfo()->GetCode(), TinOpenFailed);
  EXPECT_EQ(std::wstring(e.GetErrorInfo()->GetProcess()), L"BasicOpenTin");
}

TEST(Tessaron, CloseChannelsLeavesNodeInfo) {
  Tessaron e;
  e.SetNodeEditInfo(1, 1);
  e.CloseChannels();
  EXPECT_EQ(e.GetNodeEditInfo(1), 1);
  EXPECT_THROW(e.GetNodeZ(1), TinFdsException);
}

}  // namespace
