/*
 * Checks how text and shortcut strings become keyboard events, and when those events may be sent
 * to the focused window. The conversions are compared with tables of exact codes and events. The
 * focus and injection tests use fakeDesktop: a test changes its facts, calls in, and reads from
 * its recorded batches what was sent. The injection tests hand inject a focus captured earlier,
 * which must still hold. The last tests convert Chinese text between scripts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_desktop.h"
#include "language/chinese_script.h"
#include "receiver/focus.h"
#include "receiver/inject.h"
#include "receiver/keys.h"

using language::chineseScript;
using receiving::appName;
using receiving::inject;
using receiving::keyEvent;
using receiving::shortcutEvents;

namespace {

constexpr std::uint16_t ctrl = 17, shift = 16, alt = 18, tab = 9, back = 8;

// The fields are virtual key, UTF-16 unit and flags. Flag 2 marks a release and 4 a Unicode unit,
// so 6 is the release of such a unit.
keyEvent down(std::uint16_t vk) { return {vk, 0, 0}; }
keyEvent up(std::uint16_t vk) { return {vk, 0, 2}; }
keyEvent charDown(char16_t u) { return {0, u, 4}; }
keyEvent charUp(char16_t u) { return {0, u, 6}; }

// An empty list means the shortcut was refused. CMD stands for Ctrl, except that CMD+TAB gives
// Alt+Tab; with SHIFT added, CMD is Ctrl again. Repeated modifiers are kept, and codes follow the
// written order.
TEST(keys, grammar) {
  struct row {
    std::string shortcut;
    std::vector<std::uint16_t> codes;
  };
  const row rows[] = {
      {"ctrl+shift+z", {ctrl, shift, 'Z'}},
      {"CMD+TAB", {alt, tab}},
      {"cmd+tab", {alt, tab}},
      {"CMD+SHIFT+TAB", {ctrl, shift, tab}},
      {"DELETE", {back}},
      {"CMD+DELETE", {ctrl, back}},
      {"CTRL+CTRL+C", {ctrl, ctrl, 'C'}},
      {"OPTION+F7", {alt, 118}},
      {"CTRL+-", {ctrl, 189}},
      {"CTRL+=", {ctrl, 187}},
      {"ALT+SHIFT+CTRL+CMD+9", {alt, shift, ctrl, ctrl, '9'}},  // five parts is the limit
      {"LEFT", {37}},
      // Not following the grammar.
      {"CTRL", {}},
      {"CTRL+", {}},
      {"CTRL + C", {}},
      {"CTRL+ALT+SHIFT+CMD+OPTION+A", {}},
      {"", {}},
      {"CTRL+NOPE", {}},
      {"C+CTRL", {}},
      {"CTRL+CC", {}},
      {"CTRL+\xc3\xa4", {}},  // a non-ASCII letter is no key name
  };
  for (const row& r : rows) EXPECT_EQ(receiving::keys(r.shortcut), r.codes) << r.shortcut;
}

// A \r\n becomes the single unit 10. A character beyond U+FFFF becomes a surrogate pair: U+1F600
// less 0x10000 is 0xF600, giving 0xD800 + 0x3D and 0xDC00 + 0x200. Empty text yields an empty
// list, unlike refused text, which yields no value.
TEST(events, textAsUnicodeKeyPairs) {
  struct row {
    std::string text;
    std::vector<keyEvent> events;
  };
  const row rows[] = {
      {"a\r\nb", {charDown('a'), charUp('a'), charDown(10), charUp(10), charDown('b'), charUp('b')}},
      {"\t", {charDown(9), charUp(9)}},
      {"\xf0\x9f\x98\x80", {charDown(0xD83D), charUp(0xD83D), charDown(0xDE00), charUp(0xDE00)}},  // U+1F600
      {"\xff", {charDown(0xFFFD), charUp(0xFFFD)}},
      {"", {}},
  };
  for (const row& r : rows) {
    auto events = receiving::textEvents(r.text);
    ASSERT_TRUE(events.has_value()) << r.text;
    EXPECT_EQ(*events, r.events) << r.text;
  }
  // A \r without a \n after it is refused. The explicit length 4 keeps the nul, where a plain
  // literal would stop.
  for (const std::string& refused :
       std::vector<std::string>{"a\rb", "bell\x07", std::string("nul\0", 4), "\r", "\x1b"}) {
    EXPECT_FALSE(receiving::textEvents(refused).has_value()) << refused;
  }
}

TEST(events, shortcutPressesInOrderAndReleasesInReverse) {
  EXPECT_EQ(shortcutEvents("ctrl+shift+z"),
            (std::vector<keyEvent>{down(ctrl), down(shift), down('Z'), up('Z'), up(shift), up(ctrl)}));
  EXPECT_EQ(shortcutEvents("CMD+TAB"), (std::vector<keyEvent>{down(alt), down(tab), up(tab), up(alt)}));
  EXPECT_EQ(shortcutEvents("CTRL+CTRL+C"),
            (std::vector<keyEvent>{down(ctrl), down(ctrl), down('C'), up('C'), up(ctrl), up(ctrl)}));
  EXPECT_EQ(shortcutEvents("DOWN"), (std::vector<keyEvent>{down(40), up(40)}));  // no extended-key flag
  EXPECT_TRUE(shortcutEvents("CTRL+").empty());
}

// 0x20 is the password style of edit controls. Other window classes may use that bit for something
// else, so there it does not make a field irregular.
TEST(focusCapture, regularOnlyForAnotherApplicationsOrdinaryField) {
  fakeDesktop desktop;
  auto captured = receiving::current(desktop);
  ASSERT_TRUE(captured.regular);
  EXPECT_EQ(captured.f, (receiving::focus{0x100, 0x200, 4242, "notepad"}));

  struct row {
    const char* what;
    void (*change)(fakeDesktop&);
    bool regular;
  };
  const row rows[] = {
      {"no foreground thread", [](fakeDesktop& d) { d.facts.thread = 0; }, false},
      {"own window", [](fakeDesktop& d) { d.facts.pid = d.facts.ownPid; }, false},
      {"no thread info", [](fakeDesktop& d) { d.facts.threadInfo = false; }, false},
      {"no focused field", [](fakeDesktop& d) { d.facts.focusWindow = 0; }, false},
      {"focus in another window", [](fakeDesktop& d) { d.facts.activeWindow = 0x300; }, false},
      {"unknown class", [](fakeDesktop& d) { d.facts.className.clear(); }, false},
      {"password edit", [](fakeDesktop& d) { d.facts.style |= 0x20; }, false},
      {"password rich edit", [](fakeDesktop& d) { d.facts.className = u"RICHEDIT50W", d.facts.style |= 0x20; }, false},
      {"password bit on another class",
       [](fakeDesktop& d) { d.facts.className = u"Chrome_RenderWidgetHostHWND", d.facts.style |= 0x20; }, true},
      {"image path unreadable", [](fakeDesktop& d) { d.path.reset(); }, false},
  };
  // A fresh desktop for each row, so that every refusal has a single cause.
  for (const row& r : rows) {
    fakeDesktop d;
    r.change(d);
    EXPECT_EQ(receiving::current(d).regular, r.regular) << r.what;
  }
}

// Only the part after the last slash of either kind counts, so the dot in the folder a.b is left
// alone.
TEST(focusCapture, appNameDropsOnlyLowerCaseExe) {
  EXPECT_EQ(appName("C:\\Windows\\Notepad.exe"), "Notepad");
  EXPECT_EQ(appName("C:\\Tools\\TOOL.EXE"), "TOOL.EXE");
  EXPECT_EQ(appName("C:/apps/編輯器.exe"), "編輯器");
  EXPECT_EQ(appName("C:\\a.b\\runner"), "runner");
  EXPECT_EQ(appName("plain.exe"), "plain");
}

class injection : public ::testing::Test {
protected:
  fakeDesktop desktop;
  // Captured while the fixture is built, so desktop has to be declared first. Later changes to
  // desktop do not alter it, which lets a test pass an outdated focus.
  receiving::focus notepad = receiving::current(desktop).f;
};

TEST_F(injection, sendsOneBatchWhileTheCapturedFocusHolds) {
  EXPECT_TRUE(inject(desktop, notepad, "h\xc3\xa9\n\xe4\xb8\xad", receiving::injectMode::text));
  ASSERT_EQ(desktop.batches.size(), 1u);
  // Four UTF-16 units (h, é, line feed, 中), each pressed and released.
  EXPECT_EQ(desktop.batches[0].size(), 8u);
  EXPECT_EQ(desktop.typed(), u"hé\n中");

  EXPECT_TRUE(inject(desktop, notepad, "CTRL+A", receiving::injectMode::shortcut));
  EXPECT_EQ(desktop.batches.back(), (std::vector<keyEvent>{down(ctrl), down('A'), up('A'), up(ctrl)}));
}

TEST_F(injection, sendsNothingWhenRefused) {
  EXPECT_FALSE(inject(desktop, notepad, "line\rbreak", receiving::injectMode::text));
  EXPECT_FALSE(inject(desktop, notepad, "", receiving::injectMode::text));
  EXPECT_FALSE(inject(desktop, notepad, "CTRL+NOPE", receiving::injectMode::shortcut));
  desktop.focusNotepad(0x201);  // the user clicked into another field
  EXPECT_FALSE(inject(desktop, notepad, "text", receiving::injectMode::text));
  desktop.focusNotepad();
  desktop.facts.style |= 0x20;
  EXPECT_FALSE(inject(desktop, notepad, "text", receiving::injectMode::text));
  EXPECT_TRUE(desktop.batches.empty());
}

TEST_F(injection, sendsNothingUnlessTheTargetsIntegrityLevelIsKnownAndNotAboveOurs) {
  // Windows integrity levels, a higher number meaning more privilege. Equal levels pass, and an
  // unknown level on either side refuses.
  constexpr std::uint32_t low = 0x1000, medium = 0x2000, high = 0x3000, system = 0x4000;
  struct levels {
    std::optional<std::uint32_t> focus, own;
    bool sent;
  } cases[] = {
      {medium, medium, true},        {low, medium, true},   {high, high, true},
      {high, medium, false},         {system, high, false}, {std::nullopt, medium, false},
      {medium, std::nullopt, false},
  };
  for (const levels& c : cases) {
    SCOPED_TRACE(std::to_string(c.focus.value_or(0)) + " into " + std::to_string(c.own.value_or(0)));
    desktop.batches.clear();
    desktop.focusLevel = c.focus;
    desktop.ownLevel = c.own;
    EXPECT_EQ(inject(desktop, notepad, "typed", receiving::injectMode::text), c.sent);
    EXPECT_EQ(inject(desktop, notepad, "CTRL+V", receiving::injectMode::shortcut), c.sent);
    EXPECT_EQ(desktop.batches.size(), c.sent ? 2u : 0u);
  }
}

TEST_F(injection, partialInsertionFails) {
  // The text needs six events and the fake takes three. The single batch shows that nothing is
  // sent again, which could type characters twice.
  desktop.inserted = 3;
  EXPECT_FALSE(inject(desktop, notepad, "abc", receiving::injectMode::text));
  EXPECT_EQ(desktop.batches.size(), 1u);
}

TEST(chineseScriptMapping, followsTheLanguageTag) {
  fakeDesktop desktop;
  EXPECT_EQ(chineseScript("汉字", "zh-Hant", desktop), "漢字");
  EXPECT_EQ(chineseScript("漢字", "zh", desktop), "汉字");
  EXPECT_EQ(chineseScript("漢字", "en", desktop), "汉字");
  EXPECT_EQ(chineseScript("漢字", "zh-hant", desktop), "汉字");  // exactly "zh-Hant" only
  const int calls = desktop.mapStringCalls;
  // Seven bytes: three for each character and one for the nul between them. Such text comes back
  // unchanged.
  EXPECT_EQ(chineseScript(std::string("汉\0字", 7), "zh-Hant", desktop), std::string("汉\0字", 7));
  EXPECT_EQ(desktop.mapStringCalls, calls);  // refused before the service is asked
}

TEST(chineseScriptMapping, unchangedWhenTheServiceFails) {
  // The host's own services fail every mapping.
  EXPECT_EQ(chineseScript("汉字", "zh-Hant"), "汉字");
}

}  // namespace
