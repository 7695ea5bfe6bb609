// A minimal JSON reader for the tool's tests: parses a whole document
// strictly (RFC 8259 grammar, no trailing commas, no NaN) into a tree, so
// tests can check both that output is valid JSON and what it says.
#pragma once

#include <charconv>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tin::testing {

// Declared ahead because the two aliases name containers of a type that is completed only below,
// and that type holds them in turn.
struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue>;

// One node of the parsed tree; a default-made one is null. The accessors use std::get, so asking
// for the wrong type throws std::bad_variant_access and fails the test. Numbers are all doubles,
// so integers beyond 2^53 may be rounded.
struct JsonValue {
  std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> v;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(v); }
  bool IsNumber() const { return std::holds_alternative<double>(v); }
  bool IsString() const { return std::holds_alternative<std::string>(v); }
  bool IsArray() const { return std::holds_alternative<JsonArray>(v); }
  bool IsObject() const { return std::holds_alternative<JsonObject>(v); }
  double Number() const { return std::get<double>(v); }
  const std::string& String() const { return std::get<std::string>(v); }
  const JsonArray& Array() const { return std::get<JsonArray>(v); }
  const JsonObject& Object() const { return std::get<JsonObject>(v); }
  // Member of an object; a null value when absent.
  const JsonValue& operator[](const std::string& key) const {
    // Static, so that the returned reference stays valid. In doc["a"]["b"] with "a" absent, the
    // first lookup gives this null and the second throws, because null is not an object.
    static const JsonValue null{nullptr};
    const auto& o = Object();
    auto it = o.find(key);
    return it == o.end() ? null : it->second;
  }
  // Throws std::out_of_range past the end, so a short array ends the test instead of reading
  // beyond it.
  const JsonValue& operator[](std::size_t i) const { return Array().at(i); }
};

// Recursive descent over one position, m_pos, that the methods move forward as they accept text.
// There is no backing up: a false result ends the whole parse, and m_pos then marks roughly where
// it stopped.
class JsonParser {
 public:
  // nullopt when text is not exactly one valid JSON value (blanks around
  // allowed); error() then says where.
  static std::optional<JsonValue> Parse(std::string_view text, std::string* error = nullptr) {
    JsonParser p(text);
    JsonValue value;
    // The comma expression skips trailing blanks only after a value was read, then requires the
    // end of the text. For "1 2" the value ends at offset 1, the blank moves it to 2, and as the
    // size is 3 the text is refused at offset 2.
    if (!p.Value(value, 0) || (p.Blank(), p.m_pos != text.size())) {
      if (error) *error = "invalid JSON at offset " + std::to_string(p.m_pos);
      return std::nullopt;
    }
    return value;
  }

 private:
  explicit JsonParser(std::string_view text) : m_text(text) {}

  void Blank() {
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                     m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
      ++m_pos;
  }
  // Skips blanks first, and they stay skipped even when c does not follow.
  bool Eat(char c) {
    Blank();
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  // Does not look at what follows the word: for "nullx" it accepts "null", and the caller then
  // refuses the x.
  bool Literal(std::string_view word) {
    if (m_text.substr(m_pos, word.size()) != word) return false;
    m_pos += word.size();
    return true;
  }

  bool Value(JsonValue& out, int depth) {
    // Limits the recursion, so that deeply nested brackets cannot exhaust the stack. The outermost
    // value has depth 0, which allows 201 levels.
    if (depth > 200) return false;
    Blank();
    if (m_pos >= m_text.size()) return false;
    const char c = m_text[m_pos];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      std::string s;
      if (!String(s)) return false;
      out.v = std::move(s);
      return true;
    }
    if (Literal("true")) return out.v = true, true;
    if (Literal("false")) return out.v = false, true;
    if (Literal("null")) return out.v = nullptr, true;
    // Whatever is left must be a number; other characters fail there at the first digit check.
    return Number(out);
  }

  // Checks the grammar by hand before converting, since from_chars alone would also take "1.",
  // ".5" or "inf", which JSON forbids.
  bool Number(JsonValue& out) {
    const std::size_t start = m_pos;
    auto digits = [&] {
      const std::size_t from = m_pos;
      while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') ++m_pos;
      return m_pos > from;
    };
    if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
    // A leading zero stands alone: "012" stops after the 0, and the remaining "12" makes the
    // caller fail.
    if (m_pos < m_text.size() && m_text[m_pos] == '0') ++m_pos;
    else if (!digits()) return false;
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
      ++m_pos;
      if (!digits()) return false;
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
      ++m_pos;
      if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
      if (!digits()) return false;
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(m_text.data() + start, m_text.data() + m_pos, value);
    // A number outside the range of double, such as 1e999, is refused too, although the grammar
    // allows it.
    if (ec != std::errc() || ptr != m_text.data() + m_pos) return false;
    out.v = value;
    return true;
  }

  // Appends to out, so the caller passes an empty string. UTF-8 bytes are copied without being
  // checked.
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
      // as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_pos >= m_text.size()) return false;
      const char e = m_text[m_pos++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (m_pos + 4 > m_text.size()) return false;
          unsigned code = 0;
          auto [ptr, ec] = std::from_chars(m_text.data() + m_pos, m_text.data() + m_pos + 4, code, 16);
          if (ec != std::errc() || ptr != m_text.data() + m_pos + 4) return false;
          m_pos += 4;
          if (code < 0x80) out += static_cast<char>(code);
          else out += '?';  // tests only need ASCII
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // Entered with '[' next, so that Eat cannot fail. A trailing comma, as in "[1,]", is refused
  // because Value then meets the ']'.
  bool Array(JsonValue& out, int depth) {
    Eat('[');
    JsonArray items;
    if (!Eat(']')) {
      do {
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        items.push_back(std::move(item));
      } while (Eat(','));
      if (!Eat(']')) return false;
    }
    out.v = std::move(items);
    return true;
  }

  bool Object(JsonValue& out, int depth) {
    Eat('{');
    JsonObject members;
    if (!Eat('}')) {
      do {
        Blank();
        std::string key;
        if (!String(key) || !Eat(':')) return false;
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        // emplace keeps the first of duplicate keys: {"a":1,"a":2} reads as 1.
        members.emplace(std::move(key), std::move(item));
      } while (Eat(','));
      if (!Eat('}')) return false;
    }
    out.v = std::move(members);
    return true;
  }

  // A view, so the text must outlive the parser. The tree holds its own strings and does not
  // depend on it.
  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace tin::testing
