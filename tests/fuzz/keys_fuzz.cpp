// The shortcut grammar of a "key" request, against the plain reading of its rule (split the
// upper-cased text at every "+", then look the parts up), which the receiver's `keys` must
// match while doing less work.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/keys.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// CMD stands for the same code as CTRL, except that the caller's flag turns it into the code of
// ALT.
std::optional<std::uint16_t> modifier(std::string_view part, bool switchesApplication) {
  if (part == "CMD") return switchesApplication ? 18 : 17;
  if (part == "CTRL") return 17;
  if (part == "SHIFT") return 16;
  if (part == "ALT" || part == "OPTION") return 18;
  return std::nullopt;
}

std::optional<std::uint16_t> key(std::string_view part) {
  const std::pair<std::string_view, std::uint16_t> names[] = {
      {"ENTER", 13}, {"TAB", 9},   {"ESC", 27},   {"DELETE", 8}, {"LEFT", 37}, {"UP", 38},
      {"RIGHT", 39}, {"DOWN", 40}, {"SPACE", 32}, {"F7", 118},   {"-", 189},   {"=", 187},
  };
  for (const auto& [name, code] : names) {
    if (part == name) return code;
  }
  // A letter or digit is its own code, so "A" gives 65; an empty part falls through and is
  // refused.
  if (part.size() == 1 && ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= '0' && part[0] <= '9'))) return part[0];
  return std::nullopt;
}

// An empty result means refused: one bad part discards the codes already collected. Repeated
// modifiers are kept, so "shift+shift+a" gives 16, 16, 65.
std::vector<std::uint16_t> referenceKeys(const std::string& shortcut) {
  std::string text = shortcut;
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // At the last part `plus` is npos and the oversized count is cut to the rest of the text. A
    // trailing "+" leaves an empty last part, which `key` refuses.
    parts.push_back(text.substr(start, plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  if (parts.size() > 5) return {};
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // The whole upper-cased text is compared, so "cmd+tab" gives 18, 9 but "cmd+shift+tab" gives
    // 17, 16, 9.
    const auto code = modifier(parts[i], text == "CMD+TAB");
    if (!code) return {};
    codes.push_back(*code);
  }
  const auto last = key(parts.back());
  if (!last) return {};
  codes.push_back(*last);
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string shortcut(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint16_t> codes = receiving::keys(shortcut);
  // Refusals are compared too, since both sides must then be empty.
  FUZZ_CHECK(codes == referenceKeys(shortcut));
  FUZZ_CHECK(codes.size() <= 5);
  return 0;
}
