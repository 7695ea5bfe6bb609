// A small command-line parser for the tin subcommands.
//
// Each subcommand declares its options (long name, optional one-letter
// alias, whether it takes a value) and parses its arguments into
// ParsedArgs. Accepted forms: --name VALUE, --name=VALUE, -o VALUE, -oVALUE,
// flags --flag and -q, "--" ending the options, "-" as a positional (standard
// input). A token that starts with '-' followed by a digit or '.' is a
// negative number, hence a positional (coordinates such as "-5" or
// "-5,3"), unless the parser has an option of that letter.
//
// Usage errors throw UsageError; the subcommand turns it into
// "tin: SUBCOMMAND: what is wrong" plus a hint to --help and exit code 2
// (ReportUsageError).
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tin {

inline constexpr int c_exitSuccess = 0;
inline constexpr int c_exitFailure = 1;
inline constexpr int c_exitUsage = 2;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ParsedArgs {
 public:
  bool Has(std::string_view name) const;
  // The last value given for the option, if any.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value given for the option, in order (repeatable options).
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::string>& Positionals() const { return m_positionals; }

  // Typed access; a value that does not parse throws UsageError
  // ("invalid value for --interval: 'abc'").
  std::optional<double> Double(std::string_view name) const;
  double Double(std::string_view name, double fallback) const;
  std::optional<long long> Integer(std::string_view name) const;
  long long Integer(std::string_view name, long long fallback) const;
  // Required option value; throws UsageError "missing --output" when absent.
  std::string Required(std::string_view name) const;

 private:
  friend class ArgParser;
  std::vector<std::pair<std::string, std::string>> m_options;  // name, value ("" for flags)
  std::vector<std::string> m_positionals;
};

class ArgParser {
 public:
  // Flag: takes no value. shortName '\0' for none.
  ArgParser& Flag(std::string_view longName, char shortName, std::string_view help);
  // Option with a value; valueName appears in the help ("--output FILE").
  ArgParser& Option(std::string_view longName, char shortName, std::string_view valueName,
                    std::string_view help);

  // Throws UsageError on an unknown option, a missing value or a value given
  // to a flag. Does not check positionals: the subcommand does.
  ParsedArgs Parse(std::span<const std::string> args) const;

  // The option table, one line per option, for a subcommand's --help.
  std::string OptionsHelp() const;

 private:
  struct Spec {
    std::string longName;
    char shortName;
    std::string valueName;  // empty for flags
    std::string help;
  };
  const Spec* FindLong(std::string_view name) const;
  const Spec* FindShort(char name) const;
  std::vector<Spec> m_specs;
};

// Prints "tin: COMMAND: MESSAGE" and "Try 'tin COMMAND --help' for more
// information." to err; returns c_exitUsage. COMMAND may be empty for the
// tool itself.
int ReportUsageError(std::ostream& err, std::string_view command, std::string_view message);

// Number parsing shared by the subcommands. Whole-string std::from_chars; a
// leading '+' is accepted; non-finite values are refused.
std::optional<double> ParseDouble(std::string_view text);
std::optional<long long> ParseInteger(std::string_view text);
// "a,b,c" (commas, optional surrounding spaces) into numbers; nullopt when
// any item is not a finite number or the list is empty.
std::optional<std::vector<double>> ParseDoubleList(std::string_view text);
// Exactly two numbers "x,y".
std::optional<std::array<double, 2>> ParseXY(std::string_view text);
// Exactly four numbers "xmin,ymin,xmax,ymax" with xmin < xmax and ymin < ymax.
std::optional<std::array<double, 4>> ParseBox(std::string_view text);

}  // namespace tin
