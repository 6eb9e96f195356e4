// The message codec. Decoding is a reader for the one shape a message has (the bare null, or a
// flat object of string or null members) with JSON's own rules for strings, escapes, UTF-8 and
// white space; it keeps nothing but the members themselves, each allocated once at its decoded
// size, and refuses a text of too many members when it reaches the first one too many, so a text
// costs at most its own size again and a bounded number of map nodes. Encoding goes through
// nlohmann/json.
#include "protocol/json.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/utf8.h"

namespace protocol {

namespace {

using json = nlohmann::json;

constexpr std::string_view nullLiteral = "null";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";  // skipped at the start, as JSON readers do
constexpr char32_t highSurrogates = 0xD800, lowSurrogates = 0xDC00, surrogatesEnd = 0xE000;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `at` as a code unit, or nothing.
std::optional<char32_t> hexUnit(std::string_view text, std::size_t at) {
  if (at > text.size() || text.size() - at < 4) return std::nullopt;
  char32_t unit = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hexValue(text[at + i]);
    if (digit < 0) return std::nullopt;
    unit = unit << 4 | char32_t(digit);
  }
  return unit;
}

bool isHigh(char32_t u) { return u >= highSurrogates && u < lowSurrogates; }
bool isLow(char32_t u) { return u >= lowSurrogates && u < surrogatesEnd; }

char escapedByte(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// Walks the escaped text of a string already found valid, handing each decoded byte to `emit`.
template <class byteSink>
void unescape(std::string_view raw, byteSink&& emit) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      emit(raw[i]);
      continue;
    }
    if (raw[++i] != 'u') {
      emit(escapedByte(raw[i]));
      continue;
    }
    char32_t cp = *hexUnit(raw, i + 1);
    i += 4;
    if (isHigh(cp)) {
      cp = 0x10000 + ((cp - highSurrogates) << 10) + (*hexUnit(raw, i + 3) - lowSurrogates);
      i += 6;
    }
    for (char b : platform::encodeUtf8(cp)) emit(b);
  }
}

std::string unescaped(std::string_view raw) {
  if (raw.find('\\') == std::string_view::npos) return std::string(raw);  // most values: copied as they are
  std::size_t size = 0;
  unescape(raw, [&size](char) { ++size; });
  std::string out;
  out.reserve(size);
  unescape(raw, [&out](char c) { out.push_back(c); });
  return out;
}

bool unescapedEquals(std::string_view raw, std::string_view expected) {
  std::size_t at = 0;
  bool same = true;
  unescape(raw, [&](char c) {
    same = same && at < expected.size() && expected[at] == c;
    ++at;
  });
  return same && at == expected.size();
}

// Reads one message without building it: every member is handed to a visitor as its escaped key
// and value (nothing for a null value), in order. Only valid strings reach the visitor.
class messageWalker {
public:
  explicit messageWalker(std::string_view text) : text(text) {}

  // True when the whole text is one message.
  template <class memberVisitor>
  bool walk(memberVisitor&& member) {
    if (text.starts_with(byteOrderMark)) at = byteOrderMark.size();
    skipSpace();
    if (takeNull()) return atEnd();
    if (!take('{')) return false;
    skipSpace();
    if (!take('}')) {
      std::size_t members = 0;
      do {
        if (++members > maxMessageMembers || !readMember(member)) return false;
      } while (take(','));
      if (!take('}')) return false;
    }
    return atEnd();
  }

private:
  template <class memberVisitor>
  bool readMember(memberVisitor& member) {
    std::string_view key, value;
    skipSpace();
    if (!readString(key)) return false;
    skipSpace();
    if (!take(':')) return false;
    skipSpace();
    if (takeNull()) {
      member(key, std::optional<std::string_view>());
    } else if (readString(value)) {
      member(key, std::optional<std::string_view>(value));
    } else {
      return false;
    }
    skipSpace();
    return true;
  }

  bool atEnd() {
    skipSpace();
    return at == text.size();
  }

  void skipSpace() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  }

  bool take(char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  }

  bool takeNull() {
    if (!text.substr(at).starts_with(nullLiteral)) return false;
    at += nullLiteral.size();
    return true;
  }

  // A string at `at`: `raw` is its text between the quotes, still escaped.
  bool readString(std::string_view& raw) {
    if (!take('"')) return false;
    const std::size_t start = at;
    while (at < text.size()) {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {  // the common case first
        ++at;
        continue;
      }
      if (c == '"') {
        raw = text.substr(start, at - start);
        ++at;
        return true;
      }
      std::size_t length = 0;  // a control character must be escaped
      if (c == '\\') {
        length = escapeLength();
      } else if (c >= 0x80) {
        length = platform::utf8SequenceLength(text, at);
      }
      if (length == 0) return false;
      at += length;
    }
    return false;
  }

  // The length of the escape at `at`, 0 when it is not one; a high surrogate must be followed
  // by an escaped low one, and a low one may not stand alone.
  std::size_t escapeLength() const {
    if (at + 1 >= text.size()) return 0;
    if (text[at + 1] != 'u') return escapedByte(text[at + 1]) != 0 ? 2 : 0;
    const std::optional<char32_t> unit = hexUnit(text, at + 2);
    if (!unit || isLow(*unit)) return 0;
    if (!isHigh(*unit)) return 6;
    if (text.substr(at + 6, 2) != "\\u") return 0;
    const std::optional<char32_t> low = hexUnit(text, at + 8);
    return low && isLow(*low) ? 12 : 0;
  }

  std::string_view text;
  std::size_t at = 0;
};

}  // namespace

bool decodeMessage(std::string_view text, jsonObject& out) {
  jsonObject result;
  const bool valid = messageWalker(text).walk([&result](std::string_view key, std::optional<std::string_view> value) {
    result.insert_or_assign(unescaped(key), value ? unescaped(*value) : std::string());
  });
  if (!valid) return false;
  out = std::move(result);
  return true;
}

bool messageFieldIs(std::string_view text, std::string_view name, std::string_view value) {
  bool matches = false;
  const bool valid = messageWalker(text).walk([&](std::string_view key, std::optional<std::string_view> raw) {
    if (unescapedEquals(key, name)) matches = raw ? unescapedEquals(*raw, value) : value.empty();
  });
  return valid && matches;
}

bool encodeMessage(const jsonObject& m, std::string& out) {
  json object = json::object();
  for (const auto& [key, value] : m) object[key] = value;
  try {
    // The strict handler throws on invalid UTF-8 instead of substituting characters.
    out = object.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

}  // namespace protocol
