// Point text parsing. The input is read in blocks of c_blockSize bytes; each
// block is cut at its last newline and the complete lines are parsed in
// place, the incomplete tail being moved to the front for the next read (a
// line longer than the buffer grows it). Fields are located by a hand-written
// scan and converted with std::from_chars, so no allocation happens per line.
//
// Only the first content line is examined fully (header detection); data
// lines are split only as far as the highest selected column.
#include "point_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

namespace tin {

namespace {

constexpr size_t c_blockSize = size_t{8} << 20;
// Fields quoted in messages are cut to this many characters.
constexpr size_t c_maxQuoted = 40;

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
inline bool IsSeparator(char c) { return IsSpace(c) || c == ',' || c == ';'; }

// Text from the file as a message may show it: control bytes (NUL among
// them, which would cut the message short), DEL and bytes that are not part
// of well-formed UTF-8 become \xNN; UTF-8 characters stay.
std::string Printable(std::string_view text) {
  static const char* const c_hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    if (c >= 0x20 && c < 0x7f) length = 1;
    else if (c >= 0xc2 && c <= 0xdf) length = 2;
    else if (c >= 0xe0 && c <= 0xef) length = 3;
    else if (c >= 0xf0 && c <= 0xf4) length = 4;
    bool whole = length != 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if (whole && length >= 3) {
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d >= 0xa0) || (c == 0xf0 && d < 0x90) || (c == 0xf4 && d >= 0x90))
        whole = false;
    }
    if (whole) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\\x";
      out += c_hex[c >> 4];
      out += c_hex[c & 15];
      ++i;
    }
  }
  return out;
}

std::string Quote(std::string_view field) {
  if (field.size() > c_maxQuoted) return "'" + Printable(field.substr(0, c_maxQuoted)) + "...'";
  return "'" + Printable(field) + "'";
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The content of a line: comment, CR and surrounding blanks removed.
std::string_view Content(std::string_view line) {
  if (const void* hash = std::memchr(line.data(), '#', line.size()))
    line = line.substr(0, static_cast<const char*>(hash) - line.data());
  while (!line.empty() && (IsSpace(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
  return line;
}

// Splits content (no leading or trailing blanks) into at most maxFields
// fields; returns how many were found. A separator after the last field
// yields a trailing empty field, so "1,2," has three.
size_t Split(std::string_view content, std::string_view* fields, size_t maxFields) {
  const char* p = content.data();
  const char* end = p + content.size();
  size_t count = 0;
  while (count < maxFields) {
    const char* start = p;
    while (p < end && !IsSeparator(*p)) ++p;
    fields[count++] = std::string_view(start, static_cast<size_t>(p - start));
    if (p == end) break;
    while (p < end && IsSpace(*p)) ++p;
    if (p < end && (*p == ',' || *p == ';')) {
      ++p;
      while (p < end && IsSpace(*p)) ++p;
    }
    if (p == end) {
      // A separator ended the line: a trailing empty field, unless it was
      // only blanks (which Content() already removed).
      if (count < maxFields) fields[count++] = std::string_view(end, 0);
      break;
    }
  }
  return count;
}

enum class NumberStatus { Ok, Empty, NotANumber, OutOfRange, NonFinite };

NumberStatus ParseNumber(std::string_view field, double& value) {
  const char* p = field.data();
  const char* end = p + field.size();
  if (p < end && *p == '+') ++p;
  if (p == end) return field.empty() ? NumberStatus::Empty : NumberStatus::NotANumber;
  auto [ptr, ec] = std::from_chars(p, end, value);
  if (ec == std::errc::result_out_of_range && ptr == end) return NumberStatus::OutOfRange;
  if (ec != std::errc() || ptr != end) return NumberStatus::NotANumber;
  if (!std::isfinite(value)) return NumberStatus::NonFinite;
  return NumberStatus::Ok;
}

bool IsNumber(std::string_view field) {
  double value;
  const NumberStatus status = ParseNumber(field, value);
  return status == NumberStatus::Ok || status == NumberStatus::OutOfRange ||
         status == NumberStatus::NonFinite;
}

std::string_view Unquote(std::string_view name) {
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
      name.back() == name.front())
    return name.substr(1, name.size() - 2);
  return name;
}

const char* const c_axisNames[3] = {"x", "y", "z"};
const std::vector<std::string_view> c_defaultNames[3] = {
    {"x", "easting", "east", "e", "lon", "long", "longitude"},
    {"y", "northing", "north", "n", "lat", "latitude"},
    {"z", "elevation", "elev", "height", "h", "alt", "altitude", "elevation_m", "height_m"},
};

class PointParser {
 public:
  PointParser(const std::string& name, const PointReadOptions& options)
      : m_name(name), m_options(options), m_dims(options.dimensions == 2 ? 2 : 3) {}

  void Line(std::string_view line) {
    ++m_result.lines;
    std::string_view content = Content(line);
    if (m_result.lines == 1 && content.substr(0, 3) == "\xEF\xBB\xBF") {
      content.remove_prefix(3);
      content = Content(content);
    }
    if (content.empty()) return;
    if (m_maxColumn == 0) {
      if (FirstContent(content)) return;  // header
    }
    Data(content);
  }

  void Reserve(std::uint64_t bytes) { m_result.points.reserve(static_cast<size_t>(bytes / 40)); }
  PointReadResult Take() { return std::move(m_result); }
  void AddBytes(std::uint64_t n) { m_result.bytes += n; }
  std::uint64_t Bytes() const { return m_result.bytes; }

 private:
  [[noreturn]] void Fail(const std::string& problem) const {
    throw PointReadError(m_name, m_result.lines, problem);
  }

  const std::string& Choice(int axis) const {
    return axis == 0 ? m_options.xColumn : axis == 1 ? m_options.yColumn : m_options.zColumn;
  }

  // Decides the columns from the first content line; returns true when the
  // line is a header.
  bool FirstContent(std::string_view content) {
    std::vector<std::string_view> fields(content.size() + 1);
    fields.resize(Split(content, fields.data(), fields.size()));
    // A header has no number at all: a line mixing numbers and words is data
    // with a text column (point codes are common), or a bad line.
    const bool header = std::none_of(fields.begin(), fields.end(), IsNumber);
    m_result.hadHeader = header;
    std::vector<std::string> names;
    if (header)
      for (auto f : fields) names.push_back(Lower(Unquote(f)));
    auto headerList = [&] {
      std::string list;
      for (auto f : fields) list += (list.empty() ? "" : ", ") + Printable(Unquote(f));
      return list;
    };

    bool anyDefaultFound = false;
    int byDefaultName[3] = {0, 0, 0};
    if (header) {
      for (int axis = 0; axis < m_dims; ++axis) {
        for (auto candidate : c_defaultNames[axis]) {
          auto it = std::find(names.begin(), names.end(), candidate);
          if (it != names.end()) {
            byDefaultName[axis] = static_cast<int>(it - names.begin()) + 1;
            break;
          }
        }
        if (byDefaultName[axis] && Choice(axis).empty()) anyDefaultFound = true;
      }
    }

    for (int axis = 0; axis < m_dims; ++axis) {
      const std::string& choice = Choice(axis);
      int column = 0;
      if (!choice.empty()) {
        long long index = 0;
        auto [ptr, ec] = std::from_chars(choice.data(), choice.data() + choice.size(), index);
        if (ec == std::errc() && ptr == choice.data() + choice.size()) {
          if (index < 1 || index > 1000000)
            throw PointReadError(m_name, 0, "column " + choice + " does not exist");
          column = static_cast<int>(index);
          if (header && column > static_cast<int>(fields.size()))
            Fail("column " + choice + " chosen for " + c_axisNames[axis] + " but the header has " +
                 std::to_string(fields.size()) + " columns");
        } else {
          if (!header)
            Fail("column '" + choice + "' is chosen by name but the file has no header line");
          auto it = std::find(names.begin(), names.end(), Lower(choice));
          if (it == names.end())
            Fail("no column named '" + choice + "' in the header (" + headerList() + ")");
          column = static_cast<int>(it - names.begin()) + 1;
        }
      } else if (anyDefaultFound) {
        if (!byDefaultName[axis])
          Fail(std::string("the header names no ") + c_axisNames[axis] + " column (" +
               headerList() + ")");
        column = byDefaultName[axis];
      } else {
        column = axis + 1;
      }
      m_column[axis] = column;
      m_result.columns[axis] = column;
      m_maxColumn = std::max(m_maxColumn, column);
    }
    // Without a header and without a choice of columns, a number beyond the
    // columns read is most likely a column misread: decimal commas split
    // "12,5 7,25 100,5" into six numbers. Queries (x y) may carry a z.
    m_numbersAllowed = header || !m_options.xColumn.empty() || !m_options.yColumn.empty() ||
                               !m_options.zColumn.empty()
                           ? 0
                           : std::max(m_maxColumn, 3);
    m_fields.resize(static_cast<size_t>(std::max(m_maxColumn, m_numbersAllowed + 1)));
    return header;
  }

  double Number(int axis) const {
    const std::string_view field = m_fields[static_cast<size_t>(m_column[axis] - 1)];
    double value = 0.0;
    switch (ParseNumber(field, value)) {
      case NumberStatus::Ok:
        return value;
      case NumberStatus::Empty:
        Fail("column " + std::to_string(m_column[axis]) + " (" + c_axisNames[axis] +
             ") is empty");
      case NumberStatus::NotANumber:
        Fail("column " + std::to_string(m_column[axis]) + " (" + c_axisNames[axis] +
             ") is not a number: " + Quote(field));
      case NumberStatus::OutOfRange:
      case NumberStatus::NonFinite:
        break;
    }
    Fail("column " + std::to_string(m_column[axis]) + " (" + c_axisNames[axis] +
         ") is not a finite number: " + Quote(field));
  }

  void Data(std::string_view content) {
    const size_t found = Split(content, m_fields.data(), m_fields.size());
    if (found < static_cast<size_t>(m_maxColumn))
      Fail("expected " + std::string(m_maxColumn > m_dims ? "at least " : "") +
           std::to_string(m_maxColumn) + " columns, found " + std::to_string(found));
    if (m_numbersAllowed > 0 && found > static_cast<size_t>(m_numbersAllowed) &&
        IsNumber(m_fields[static_cast<size_t>(m_numbersAllowed)]))
      Fail("more than " + std::to_string(m_numbersAllowed) +
           " numbers and no header line naming the columns (a comma may be a decimal comma: write decimals "
           "with '.'; or name the columns in a header line, or choose them)");
    PointXYZ point{Number(0), Number(1), 0.0f};
    if (m_dims == 3) {
      const double z = Number(2);
      if (m_options.noElevation && z == *m_options.noElevation) {
        point.z = c_noElevation;
        ++m_result.noElevation;
      } else {
        point.z = static_cast<float>(z);
        if (!std::isfinite(point.z))
          Fail("column " + std::to_string(m_column[2]) +
               " (z) is beyond the range of elevations: " +
               Quote(m_fields[static_cast<size_t>(m_column[2] - 1)]));
      }
    }
    m_result.points.push_back(point);
  }

  const std::string& m_name;
  const PointReadOptions& m_options;
  const int m_dims;
  int m_column[3] = {0, 0, 0};
  int m_maxColumn = 0;  // 0 until the first content line fixed the columns
  int m_numbersAllowed = 0;  // numbers a data line may hold; 0: any
  std::vector<std::string_view> m_fields;
  PointReadResult m_result;
};

// Feeds the complete lines of buffer[0, size) to the parser; returns the
// length of the incomplete tail (after the last newline).
size_t ParseLines(PointParser& parser, const char* data, size_t size) {
  const char* p = data;
  const char* end = data + size;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (!nl) break;
    const char* lineEnd = static_cast<const char*>(nl);
    parser.Line(std::string_view(p, static_cast<size_t>(lineEnd - p)));
    p = lineEnd + 1;
  }
  return static_cast<size_t>(end - p);
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

PointReadError::PointReadError(std::string file, std::uint64_t line, std::string problem)
    : Error(file + (line ? ":" + std::to_string(line) : std::string()) + ": " + problem),
      m_file(std::move(file)),
      m_line(line),
      m_problem(std::move(problem)) {}

PointReadResult ReadPointsFromText(std::string_view text, const std::string& name,
                                   const PointReadOptions& options) {
  PointParser parser(name, options);
  parser.Reserve(text.size());
  const size_t tail = ParseLines(parser, text.data(), text.size());
  if (tail) parser.Line(text.substr(text.size() - tail));
  parser.AddBytes(text.size());
  return parser.Take();
}

PointReadResult ReadPoints(const std::string& path, const PointReadOptions& options) {
  const bool useStdin = path == "-";
  const std::string name = useStdin ? std::string(c_stdinName) : path;
  const int fd = useStdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PointReadError(name, 0, std::string("cannot open: ") + std::strerror(errno));
  FdCloser closer{useStdin ? -1 : fd};

  std::uint64_t total = 0;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) total = static_cast<std::uint64_t>(info.st_size);

  PointParser parser(name, options);
  parser.Reserve(total);
  size_t capacity = c_blockSize;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  size_t held = 0;  // bytes of an incomplete line kept at the front
  while (true) {
    if (held == capacity) {
      // One line fills the buffer: grow it rather than cut the line.
      std::unique_ptr<char[]> bigger(new char[capacity * 2]);
      std::memcpy(bigger.get(), buffer.get(), held);
      buffer = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, buffer.get() + held, capacity - held);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PointReadError(name, 0, std::string("cannot read: ") + std::strerror(errno));
    }
    if (got == 0) break;
    parser.AddBytes(static_cast<std::uint64_t>(got));
    const size_t size = held + static_cast<size_t>(got);
    const size_t tail = ParseLines(parser, buffer.get(), size);
    std::memmove(buffer.get(), buffer.get() + size - tail, tail);
    held = tail;
    if (options.progress) options.progress(parser.Bytes(), total);
  }
  if (held) parser.Line(std::string_view(buffer.get(), held));
  return parser.Take();
}

}  // namespace tin
