// Argument parsing for the tin subcommands: a linear scan over the tokens with
// a handful of option specs. Options are few per subcommand, so specs are
// looked up by linear search.
#include "cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <system_error>

#include "error.h"

namespace tin {

namespace {

// Returns a view into the caller's buffer, so nothing is copied and the result lives no longer
// than the text passed in. Spaces and tabs go; a newline stays and makes the number parsers below
// refuse the text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Looks at the first two characters only: "-5", "-.5" and "-5,3" qualify, while "-", "--" and "-o"
// do not. Parse uses it to keep negative coordinates from being read as options.
bool LooksNumeric(std::string_view token) {
  return token.size() >= 2 && token[0] == '-' &&
         ((token[1] >= '0' && token[1] <= '9') || token[1] == '.');
}

}  // namespace

std::optional<double> ParseDouble(std::string_view text) {
  text = Trim(text);
  // std::from_chars does not accept a leading '+', so it is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Stopping before the end means trailing text, so "1.5m" is refused rather than read as 1.5. The
  // isfinite test is needed because from_chars itself accepts "inf" and "nan".
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<long long> ParseInteger(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // "3.0" fails because parsing stops at the point, and a number beyond the range of long long
  // fails through ec, so no value is clipped.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Cuts one item per round off the front of the text. "1, 2" gives the items "1" and " 2", and
// ParseDouble trims the second. An empty item fails the whole list, so "", "1,,2" and "1,2," all
// give nullopt.
std::optional<std::vector<double>> ParseDoubleList(std::string_view text) {
  std::vector<double> values;
  while (true) {
    const size_t comma = text.find(',');
    // Without a further comma, comma is npos and substr takes the whole rest, which is the last
    // item.
    auto value = ParseDouble(text.substr(0, comma));
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return values;
}

std::optional<std::array<double, 2>> ParseXY(std::string_view text) {
  auto values = ParseDoubleList(text);
  if (!values || values->size() != 2) return std::nullopt;
  return std::array<double, 2>{(*values)[0], (*values)[1]};
}

std::optional<std::array<double, 4>> ParseBox(std::string_view text) {
  auto values = ParseDoubleList(text);
  if (!values || values->size() != 4) return std::nullopt;
  const auto& v = *values;
  // Strict on both axes: "0,0,10,0" is refused because a box without height covers no area.
  if (!(v[0] < v[2]) || !(v[1] < v[3])) return std::nullopt;
  return std::array<double, 4>{v[0], v[1], v[2], v[3]};
}

// Names here are long names without dashes. Parse files an option under its long name however it
// was typed, so -o is found as "output".
bool ParsedArgs::Has(std::string_view name) const {
  for (const auto& [key, value] : m_options)
    if (key == name) return true;
  return false;
}

std::optional<std::string> ParsedArgs::Value(std::string_view name) const {
  std::optional<std::string> result;
  // No early exit: a later occurrence overwrites an earlier one, so "--cell 5 --cell 2" yields
  // "2".
  for (const auto& [key, value] : m_options)
    if (key == name) result = value;
  return result;
}

std::vector<std::string> ParsedArgs::Values(std::string_view name) const {
  std::vector<std::string> result;
  for (const auto& [key, value] : m_options)
    if (key == name) result.push_back(value);
  return result;
}

// Keeps absent (nullopt) apart from malformed (throws), so callers can apply a default without
// hiding a typing error. Only the last value given is parsed.
std::optional<double> ParsedArgs::Double(std::string_view name) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  auto value = ParseDouble(*text);
  if (!value)
    throw UsageError("invalid value for --" + std::string(name) + ": '" + *text + "'");
  return value;
}

// The fallback replaces an absent option; a malformed value still throws.
double ParsedArgs::Double(std::string_view name, double fallback) const {
  return Double(name).value_or(fallback);
}

std::optional<long long> ParsedArgs::Integer(std::string_view name) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  auto value = ParseInteger(*text);
  if (!value)
    throw UsageError("invalid value for --" + std::string(name) + ": '" + *text + "'");
  return value;
}

long long ParsedArgs::Integer(std::string_view name, long long fallback) const {
  return Integer(name).value_or(fallback);
}

std::string ParsedArgs::Required(std::string_view name) const {
  auto value = Value(name);
  if (!value) throw UsageError("missing --" + std::string(name));
  return *value;
}

ArgParser& ArgParser::Flag(std::string_view longName, char shortName, std::string_view help) {
  // The empty valueName is what marks a flag: Parse and OptionsHelp both test it.
  m_specs.push_back({std::string(longName), shortName, std::string(), std::string(help)});
  return *this;
}

ArgParser& ArgParser::Option(std::string_view longName, char shortName,
                             std::string_view valueName, std::string_view help) {
  // valueName must not be empty here, or Parse would treat the option as a flag and refuse its
  // value.
  m_specs.push_back(
      {std::string(longName), shortName, std::string(valueName), std::string(help)});
  return *this;
}

// Matches the full name, with no abbreviations. The pointer leads into m_specs, so a later Flag or
// Option call may invalidate it.
const ArgParser::Spec* ArgParser::FindLong(std::string_view name) const {
  for (const auto& spec : m_specs)
    if (spec.longName == name) return &spec;
  return nullptr;
}

const ArgParser::Spec* ArgParser::FindShort(char name) const {
  // Options without a letter store '\0'; the guard keeps a NUL character in a token from matching
  // them.
  for (const auto& spec : m_specs)
    if (name != '\0' && spec.shortName == name) return &spec;
  return nullptr;
}

ParsedArgs ArgParser::Parse(std::span<const std::string> args) const {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& token = args[i];
    // A lone "-" is too short to be an option and lands here as a positional. A numeric-looking
    // token is an option only if its character was declared as a short name.
    if (optionsEnded || token.size() < 2 || token[0] != '-' ||
        (LooksNumeric(token) && !FindShort(token[1]))) {
      parsed.m_positionals.push_back(token);
      continue;
    }
    if (token == "--") {
      optionsEnded = true;
      continue;
    }
    const Spec* spec = nullptr;
    std::optional<std::string> inlineValue;
    std::string shown;
    if (token[1] == '-') {
      std::string_view body = std::string_view(token).substr(2);
      const size_t eq = body.find('=');
      if (eq != std::string_view::npos) {
        // Splits at the first '=', so later ones stay in the value: "--crs=a=b" gives "a=b".
        inlineValue = std::string(body.substr(eq + 1));
        body = body.substr(0, eq);
      }
      shown = "--" + std::string(body);
      spec = FindLong(body);
      if (!spec) throw UsageError("unknown option '" + shown + "'");
      // inlineValue is set even when nothing follows the '=', so "--quiet=" is refused too.
      if (inlineValue && spec->valueName.empty())
        throw UsageError("option '" + shown + "' takes no value");
    } else {
      shown = token.substr(0, 2);
      spec = FindShort(token[1]);
      if (!spec) throw UsageError("unknown option '" + shown + "'");
      // The rest of the token is the value, as in "-oFILE". Short flags therefore cannot be
      // bundled: "-qh" is refused.
      if (token.size() > 2) {
        if (spec->valueName.empty()) throw UsageError("option '" + shown + "' takes no value");
        inlineValue = token.substr(2);
      }
    }
    if (spec->valueName.empty()) {
      parsed.m_options.emplace_back(spec->longName, std::string());
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw UsageError("option '" + shown + "' needs a value");
      // The next token is taken whatever it looks like, which lets "--base -5" work. The increment
      // keeps the loop from reading it again.
      inlineValue = args[++i];
    }
    parsed.m_options.emplace_back(spec->longName, *inlineValue);
  }
  return parsed;
}

// Two passes: the first builds the left column and finds its widest entry, the second pads each
// entry to that width plus two spaces before the help text.
std::string ArgParser::OptionsHelp() const {
  std::vector<std::string> left;
  size_t width = 0;
  for (const auto& spec : m_specs) {
    // The four spaces are as wide as "-o, ", so long names line up with or without a letter.
    std::string text = spec.shortName ? std::string("-") + spec.shortName + ", " : "    ";
    text += "--" + spec.longName;
    if (!spec.valueName.empty()) text += " " + spec.valueName;
    width = std::max(width, text.size());
    left.push_back(std::move(text));
  }
  std::string out;
  for (size_t i = 0; i < m_specs.size(); ++i) {
    out += "  " + left[i] + std::string(width - left[i].size() + 2, ' ') + m_specs[i].help + "\n";
  }
  return out;
}

// Returns the exit code so that a caller can report and return in one statement.
int ReportUsageError(std::ostream& err, std::string_view command, std::string_view message) {
  if (command.empty()) {
    err << "tin: " << message << "\nTry 'tin --help' for more information.\n";
  } else {
    err << "tin: " << command << ": " << message << "\nTry 'tin " << command
        << " --help' for more information.\n";
  }
  return c_exitUsage;
}

}  // namespace tin
