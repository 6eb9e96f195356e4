/*
 * Turns text or a shortcut into key events and sends them if the captured focus still holds. The
 * events are built before the focus is read again, which keeps the gap between that check and
 * `send` short.
 */
#include "receiver/inject.h"

#include <cstdint>

#include "platform/utf16.h"
#include "receiver/keys.h"

namespace receiving {

namespace {

constexpr std::uint32_t keyeventfKeyUp = 0x2;
constexpr std::uint32_t keyeventfUnicode = 0x4;
constexpr char16_t firstPrintable = 32;
constexpr char16_t tab = 9;
constexpr char16_t lineFeed = 10;

std::string withLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR before an LF is dropped: "a\r\nb" becomes "a\nb". A lone CR stays and makes
    // `textEvents` refuse the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

bool allowed(char16_t unit) { return unit >= firstPrintable || unit == tab || unit == lineFeed; }

}  // namespace

std::optional<std::vector<keyEvent>> textEvents(const std::string& text) {
  const std::u16string units = platform::utf8ToUtf16(withLineFeeds(text));
  std::vector<keyEvent> events;
  events.reserve(units.size() * 2);
  for (char16_t unit : units) {
    // One forbidden unit refuses the whole text before anything is sent, so none of it is typed.
    if (!allowed(unit)) return std::nullopt;
    events.push_back({0, unit, keyeventfUnicode});
    events.push_back({0, unit, keyeventfUnicode | keyeventfKeyUp});
  }
  return events;
}

std::vector<keyEvent> shortcutEvents(const std::string& shortcut) {
  const std::vector<std::uint16_t> codes = keys(shortcut);
  std::vector<keyEvent> events;
  for (std::uint16_t code : codes) events.push_back({code, 0, 0});
  // Released in reverse, so modifiers stay down around the key: Ctrl down, C down, C up, Ctrl up.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) events.push_back({*it, 0, keyeventfKeyUp});
  return events;
}

bool inputReaches(inputServices& services, std::uint32_t pid) {
  const std::optional<std::uint32_t> theirs = services.integrityLevel(pid);
  const std::optional<std::uint32_t> ours = services.ownIntegrityLevel();
  // Windows blocks synthetic input to a process of higher integrity. An unknown level on either
  // side counts as unreachable.
  return theirs && ours && *theirs <= *ours;
}

bool inject(inputServices& services, const focus& expected, const std::string& text, injectMode mode) {
  std::vector<keyEvent> events;
  if (mode == injectMode::text) {
    auto built = textEvents(text);
    if (!built) return false;
    events = std::move(*built);
  } else {
    events = shortcutEvents(text);
  }
  // The only guard against the user moving on between capture and typing.
  const focusCapture now = current(services);
  if (!now.regular || now.f != expected) return false;
  if (!inputReaches(services, now.f.pid)) return false;
  if (events.empty()) return false;
  // A partial send is reported as failure, though some events may already have reached the field.
  return services.send(events) == events.size();
}

}  // namespace receiving
