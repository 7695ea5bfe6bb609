/*
 * Checks how errors are stored, limited and turned into text. The first test drives a single error
 * object through setting, replacing and clearing. The next two fill an edit log up to a lowered
 * maximum, read its entries back and compare the translated texts with tables. The last one
 * reaches the log through an engine, with and without a log attached.
 */
#include "tessaron/core/edit_error_log.h"

#include <gtest/gtest.h>

#include <string>

#include "tessaron/core/tessaron.h"

namespace {

TEST(TinErrorInfo, TextsAndCode) {
  TinErrorInfo info;
  EXPECT_EQ(info.GetCode(), TinOk);
  info.SetError(L"", nullptr, TinOpenFailed);
  EXPECT_EQ(info.GetDescription(), nullptr);
  EXPECT_EQ(info.GetProcess(), nullptr);
  EXPECT_TRUE(info.IsFatal());
  // Changing the code alone is enough to turn the same object from fatal to non-fatal.
  info.SetCode(TinNothingDone);
  EXPECT_FALSE(info.IsFatal());
  info.SetError(L"Failed to open tnz file", L"BasicOpenTin", TinOpenFailed);
  EXPECT_EQ(std::wstring(info.GetDescription()), L"Failed to open tnz file");
  EXPECT_EQ(std::wstring(info.GetProcess()), L"BasicOpenTin");
  info.Clear();
  EXPECT_EQ(info.GetDescription(), nullptr);
  EXPECT_EQ(info.GetCode(), TinOk);
  info.SetDescription(L"x");  // released once by the destructor (ASan checks)
}

TEST(TinEditErrorLog, FillsUpToItsMaximum) {
  TinEditErrorLog log;
  EXPECT_EQ(log.SetMaximunErrorCount(2), TinOk);
  const DDDpoint p{1, 2, 3};
  log.SetCurrentClassID(7);
  EXPECT_EQ(log.AddError(TinProcessAddLine, TinInvalidZ, &p, nullptr), TinOk);
  log.SetCurrentClassID(8);
  log.SetCurrentObjectID(99);
  EXPECT_EQ(log.AddError(TinProcessMoveCursor, TinNumericalProblem, nullptr, &p), TinOk);
  // With a maximum of 2 the third entry is refused and the count stays at 2.
  EXPECT_EQ(log.AddError(TinProcessAddLine, TinInvalidZ, nullptr, nullptr), TinLogFull);
  EXPECT_EQ(log.GetErrorCount(), 2);
  EXPECT_EQ(log.SetMaximunErrorCount(0), TinInvalidArgument);
  // The rejected maximum of 0 left the old limit of 2 in place, so the log is still full.
  EXPECT_EQ(log.AddError(TinProcessAddLine, TinInvalidZ, nullptr, nullptr), TinLogFull);

  EditError e;
  EXPECT_EQ(log.QueryError(1, &e), TinOk);
  EXPECT_EQ(e.classID, 7);
  // No object identifier was set before the first entry, so it carries the initial -1; setting 99
  // later does not reach back.
  EXPECT_EQ(e.objectID, -1);
  EXPECT_TRUE(e.hasPoint1);
  EXPECT_FALSE(e.hasPoint2);
  EXPECT_EQ(e.point1.z, 3.0f);
  EXPECT_EQ(log.QueryError(2, &e), TinOk);
  EXPECT_EQ(e.classID, 8);
  EXPECT_EQ(e.objectID, 99);
  EXPECT_EQ(e.process, TinProcessMoveCursor);
  EXPECT_EQ(log.QueryError(0, &e), TinInvalidIndex);
  EXPECT_EQ(log.QueryError(3, &e), TinInvalidIndex);
  EXPECT_EQ(log.QueryError(1, nullptr), TinNullArgument);
  log.Clear();
  EXPECT_FALSE(log.HasError());
  // Clearing makes room again under the same maximum.
  EXPECT_EQ(log.AddError(TinProcessAddLine, TinInvalidZ, nullptr, nullptr), TinOk);
}

TEST(TinEditErrorLog, Translations) {
  TinEditErrorLog log;
  char buf[TinEditErrorLog::c_maxStringLength];
  struct Code {
    TinErr code;
    const char* text;
  } codes[] = {{TinNumericalProblem, "Numerical problem"}, {TinInvalidIndex, "Invalid index"},
               {TinNoCoincidentNode, "No coincident node"}, {TinInvalidZ, "Data contain invalid Z"},
               {TinOpenFailed, "Internal error"}};
  // TinOpenFailed has no text of its own and stands for the codes that fall back to the default.
  for (const Code& c : codes) {
    ASSERT_EQ(log.TranslateCode(c.code, buf), TinOk);
    EXPECT_STREQ(buf, c.text);
  }
  struct Process {
    int process;
    const char* text;
  } processes[] = {{1, "AddLine"}, {2, "MarkSpecialEdges"}, {3, "MoveCursor"}, {0, "Unspecified process"}};
  for (const Process& p : processes) {
    ASSERT_EQ(log.TranslateProcess(static_cast<TinProcess>(p.process), buf), TinOk);
    EXPECT_STREQ(buf, p.text);
  }
  EXPECT_EQ(log.TranslateCode(TinInvalidZ, nullptr), TinNullArgument);
  EXPECT_EQ(log.GetMaximunStringLength(), 1024);
}

TEST(Tessaron, AddEditErrorNeedsALog) {
  // A missing log is reported as TinNothingDone, and the entry is dropped.
  Tessaron bare(nullptr);
  EXPECT_EQ(bare.AddEditError(TinProcessAddLine, TinInvalidZ, nullptr, nullptr, true), TinNothingDone);
  TinEditErrorLog log;
  Tessaron engine(&log);
  EXPECT_EQ(engine.AddEditError(TinProcessAddLine, TinInvalidZ, nullptr, nullptr, false), TinOk);
  EXPECT_EQ(log.GetErrorCount(), 1);
}

}  // namespace
