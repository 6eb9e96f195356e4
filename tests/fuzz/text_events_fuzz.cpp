// A "text" or "key" request's value on its way to keyboard events, through `inject` with a
// stand-in desktop whose regular field keeps the focus: two Unicode events per UTF-16 unit of the
// text, refused before anything is sent when a unit is a forbidden control character.
#include <optional>
#include <string>

#include "platform/utf16.h"
#include "receiver/inject.h"
#include "tests/fuzz/fuzz_check.h"

using receiving::keyEvent;

namespace {

class regularDesktop final : public receiving::inputServices {
public:
  std::vector<keyEvent> sent;
  receiving::foregroundFacts foreground() override {
    receiving::foregroundFacts facts;
    facts.window = 0x100;
    facts.thread = 7;
    facts.pid = 42;
    facts.ownPid = 1;
    facts.threadInfo = true;
    facts.focusWindow = 0x200;
    facts.activeWindow = 0x100;
    facts.className = u"Edit";
    return facts;
  }
  std::optional<std::u16string> imagePath(std::uint32_t) override { return u"C:\\Windows\\notepad.exe"; }
  std::size_t send(const std::vector<keyEvent>& events) override {
    sent = events;
    return events.size();
  }
  // The focus runs at the receiver's own level, so typing reaches it.
  std::optional<std::uint32_t> integrityLevel(std::uint32_t) override { return mediumLevel; }
  std::optional<std::uint32_t> ownIntegrityLevel() override { return mediumLevel; }

private:
  static constexpr std::uint32_t mediumLevel = 0x2000;
};

bool forbidden(char16_t unit) { return unit < 32 && unit != 9 && unit != 10; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  regularDesktop desktop;
  const receiving::focusCapture captured = receiving::current(desktop);
  FUZZ_CHECK(captured.regular);

  std::string lineFeeds;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lineFeeds.push_back(text[i]);
  }
  const std::u16string units = platform::utf8ToUtf16(lineFeeds);
  bool refused = false;
  for (char16_t u : units) refused = refused || forbidden(u);

  const bool typed = receiving::inject(desktop, captured.f, text, receiving::injectMode::text);
  FUZZ_CHECK(typed == (!refused && !units.empty()));
  if (!typed) FUZZ_CHECK(desktop.sent.empty());
  if (typed) {
    FUZZ_CHECK(desktop.sent.size() == 2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
      FUZZ_CHECK(desktop.sent[2 * i] == (keyEvent{0, units[i], 0x4}));
      FUZZ_CHECK(desktop.sent[2 * i + 1] == (keyEvent{0, units[i], 0x6}));
    }
  }

  desktop.sent.clear();
  const bool pressed = receiving::inject(desktop, captured.f, text, receiving::injectMode::shortcut);
  FUZZ_CHECK(pressed == !receiving::shortcutEvents(text).empty());
  FUZZ_CHECK(desktop.sent.size() <= 10);
  return 0;
}
