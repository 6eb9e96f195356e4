#include "receiver/keys.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace receiving {

namespace {

constexpr std::size_t maxParts = 5;

constexpr std::uint16_t vkControl = 17;
constexpr std::uint16_t vkShift = 16;
constexpr std::uint16_t vkMenu = 18;  // the Alt key

constexpr std::pair<std::string_view, std::uint16_t> modifierNames[] = {
    {"CMD", vkControl}, {"CTRL", vkControl}, {"SHIFT", vkShift}, {"ALT", vkMenu}, {"OPTION", vkMenu},
};

constexpr std::pair<std::string_view, std::uint16_t> keyNames[] = {
    {"ENTER", 13}, {"TAB", 9},  {"ESC", 27},   {"DELETE", 8},  // Backspace, not VK_DELETE
    {"LEFT", 37},  {"UP", 38},  {"RIGHT", 39}, {"DOWN", 40},
    {"SPACE", 32}, {"F7", 118}, {"-", 189},    {"=", 187},  // VK_OEM_MINUS, VK_OEM_PLUS
};

// "CMD" is Control, except in the one shortcut that switches applications, where it is Alt.
constexpr std::string_view applicationSwitch = "CMD+TAB";

std::string upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Views into `text`; the caller has made sure there are at most `maxParts`.
std::vector<std::string_view> splitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus - start));
    if (plus == std::string::npos) return parts;
    start = plus + 1;
  }
}

std::optional<std::uint16_t> modifierCode(std::string_view part, bool switchesApplication) {
  if (part == "CMD" && switchesApplication) return vkMenu;
  for (const auto& [name, code] : modifierNames) {
    if (part == name) return code;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> keyCode(std::string_view part) {
  for (const auto& [name, code] : keyNames) {
    if (part == name) return code;
  }
  if (part.size() == 1 && ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= '0' && part[0] <= '9'))) {
    return static_cast<std::uint16_t>(part[0]);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint16_t> keys(const std::string& shortcut) {
  // Counted before anything is split or copied: a value may be a request's whole 131,072 bytes.
  if (std::count(shortcut.begin(), shortcut.end(), '+') >= std::ptrdiff_t(maxParts)) return {};
  const std::string text = upper(shortcut);
  const std::vector<std::string_view> parts = splitParts(text);
  const bool switchesApplication = text == applicationSwitch;
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto code = modifierCode(parts[i], switchesApplication);
    if (!code) return {};
    codes.push_back(*code);
  }
  auto last = keyCode(parts.back());
  if (!last) return {};
  codes.push_back(*last);
  return codes;
}

}  // namespace receiving
