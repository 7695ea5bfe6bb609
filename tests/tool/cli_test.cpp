/*
 * Checks how command-line words become options and positionals, how usage errors are worded, and
 * how number texts are parsed. The ArgParser tests share one small option table through Parse,
 * then query the result by long option name. Mistakes in the words throw UsageError from Parse,
 * while a malformed number or a missing required option shows only when the value is asked for.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using tin::ArgParser;
using tin::UsageError;

// The json flag has '\0' in place of a short letter, so the tests reach it by its long name only.
ArgParser Parser() {
  ArgParser p;
  p.Option("output", 'o', "FILE", "output")
      .Option("interval", 'i', "I", "interval")
      .Flag("quiet", 'q', "quiet")
      .Flag("json", '\0', "json");
  return p;
}

// Both the parser and args are gone when the caller uses the result, so ParsedArgs must hold its
// own copies and not refer back to either.
tin::ParsedArgs Parse(std::vector<std::string> args) { return Parser().Parse(args); }

TEST(ArgParser, AcceptsTheUsualForms) {
  // A lone "-" is a positional, although it starts with a dash.
  const auto a = Parse({"dir", "-o", "out.png", "--interval=5", "-q", "-", "--json"});
  EXPECT_EQ(a.Positionals(), (std::vector<std::string>{"dir", "-"}));
  EXPECT_EQ(a.Value("output"), "out.png");
  EXPECT_EQ(a.Double("interval"), 5.0);
  EXPECT_TRUE(a.Has("quiet"));
  EXPECT_TRUE(a.Has("json"));

  // A short option may have its value attached. After "--" even known option names count as
  // positionals, so quiet stays unset.
  const auto b = Parse({"-oout.png", "--interval", "2.5", "--", "-q", "--json"});
  EXPECT_EQ(b.Value("output"), "out.png");
  EXPECT_EQ(b.Double("interval", 0.0), 2.5);
  EXPECT_FALSE(b.Has("quiet"));
  EXPECT_EQ(b.Positionals(), (std::vector<std::string>{"-q", "--json"}));
}

TEST(ArgParser, NegativeNumbersArePositionals) {
  // A word such as "-5" or "-.5" is no option, and an option that needs a value takes the next
  // word even if it starts with a dash.
  const auto a = Parse({"dir", "-5", "-.5", "-12.5,3", "-i", "-2"});
  EXPECT_EQ(a.Positionals(), (std::vector<std::string>{"dir", "-5", "-.5", "-12.5,3"}));
  EXPECT_EQ(a.Double("interval"), -2.0);
}

TEST(ArgParser, LastValueWinsAndAllAreKept) {
  const auto a = Parse({"-o", "a", "-o", "b"});
  EXPECT_EQ(a.Value("output"), "b");
  EXPECT_EQ(a.Values("output"), (std::vector<std::string>{"a", "b"}));
}

TEST(ArgParser, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--colour"}, "unknown option '--colour'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-o"}, "option '-o' needs a value"},
      {{"--output"}, "option '--output' needs a value"},
      {{"--quiet=yes"}, "option '--quiet' takes no value"},
      {{"-qx"}, "option '-q' takes no value"},
  };
  // In "-qx" the x counts as a value attached to the flag q, not as a second flag, hence the
  // message about '-q'.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      Parse(c.args);
      ADD_FAILURE() << "no error";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Parse accepts any text as a value; the number is checked in Double, whose message gives the
  // long name although "-i" was typed.
  const auto a = Parse({"-i", "abc"});
  try {
    a.Double("interval");
    ADD_FAILURE() << "no error";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "invalid value for --interval: 'abc'");
  }
  EXPECT_THROW(a.Required("output"), UsageError);
}

TEST(ReportUsageError, NamesTheCommandAndPointsToHelp) {
  std::ostringstream err;
  EXPECT_EQ(tin::ReportUsageError(err, "contour", "missing --interval"), tin::c_exitUsage);
  EXPECT_EQ(err.str(),
            "tin: contour: missing --interval\nTry 'tin contour --help' for more information.\n");
}

TEST(ParseNumbers, ListsPointsAndBoxes) {
  EXPECT_EQ(tin::ParseDouble("+1.5"), 1.5);
  // The result is empty unless the whole text is a finite number: "nan", a trailing unit and empty
  // text are refused.
  EXPECT_FALSE(tin::ParseDouble("nan"));
  EXPECT_FALSE(tin::ParseDouble("1.5m"));
  EXPECT_FALSE(tin::ParseDouble(""));
  EXPECT_EQ(tin::ParseDoubleList("1, 2,3"), (std::vector<double>{1, 2, 3}));
  EXPECT_FALSE(tin::ParseDoubleList("1,,3"));
  EXPECT_EQ(tin::ParseXY("-5,3.5"), (std::array<double, 2>{-5, 3.5}));
  EXPECT_FALSE(tin::ParseXY("1,2,3"));
  EXPECT_EQ(tin::ParseBox("0,1,2,3"), (std::array<double, 4>{0, 1, 2, 3}));
  EXPECT_FALSE(tin::ParseBox("2,1,0,3"));  // xmin > xmax
  EXPECT_EQ(tin::ParseInteger("42"), 42);
  EXPECT_FALSE(tin::ParseInteger("4.2"));
}

}  // namespace
