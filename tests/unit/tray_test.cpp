/*
 * Checks what the tray shows and does, without a real notification area. Tooltip, menu, event
 * action and icon pixels come from functions that are given all they need and return a value, so
 * they are compared directly. Refreshing the icon has side effects, so it runs against
 * `fakeShell`, which keeps the icon's presence and logs each call as one letter; the order of
 * letters is the sequence under test.
 */
#include "ui/tray.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/recording_icon.h"

using ui::trayEventAction;
using ui::trayMenuItems;
using ui::trayTooltip;

namespace {

// The second argument is paused, the third listening. Paused wins: with both a pause and no
// network, only the pause is shown.
TEST(Tray, TooltipByStatus) {
  EXPECT_EQ(trayTooltip("en", false, true), "Tallowick Mobile \u00B7 Listening");
  EXPECT_EQ(trayTooltip("en", false, false), "Tallowick Mobile \u00B7 Waiting for network");
  EXPECT_EQ(trayTooltip("en", true, false), "Tallowick Mobile \u00B7 Paused");
  // `rfind` from position 0 equals 0 only when the text starts with the prefix, so the status
  // words after it are left open.
  EXPECT_EQ(trayTooltip("zh", false, true).rfind("羽驿 \u00B7 ", 0), 0u);
}

TEST(Tray, MenuItems) {
  std::vector<ui::trayMenuItem> items = trayMenuItems("en", false, false);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].command, ui::cmdOpen);
  EXPECT_TRUE(items[0].isDefault);
  EXPECT_EQ(items[1].text, "&Pause input");
  EXPECT_EQ(items[2].text, "Re&voke all pairings…");
  EXPECT_EQ(items[3].command, ui::cmdStartWithWindows);
  EXPECT_EQ(items[3].text, "&Start with Windows");
  EXPECT_FALSE(items[3].checked);
  EXPECT_TRUE(items[4].separator);
  EXPECT_EQ(items[5].command, ui::cmdExit);
  EXPECT_EQ(items[5].text, "E&xit Tallowick Mobile");
  EXPECT_EQ(trayMenuItems("en", true, false)[1].text, "&Resume input");
  std::vector<ui::trayMenuItem> starting = trayMenuItems("en", false, true);
  // Only the entry for starting with Windows may carry a check mark, so the whole menu is looked
  // at, separator included.
  for (std::size_t i = 0; i < starting.size(); ++i) EXPECT_EQ(starting[i].checked, i == 3) << i;
}

// The letter after the "&" of a menu text, upper-cased when it is ASCII; the UTF-8 sequence
// otherwise (Cyrillic letters are compared as they are written in the table).
std::string accessKey(const std::string& text) {
  const auto at = text.find('&');
  // No "&", or one at the very end, gives an empty key, which the test below reports.
  if (at == std::string::npos || at + 1 >= text.size()) return {};
  const unsigned char lead = static_cast<unsigned char>(text[at + 1]);
  if (lead < 0x80) return std::string(1, static_cast<char>(std::toupper(lead)));
  // The lead byte tells how long the character is: a Cyrillic letter starting with 0xD0 takes two
  // bytes. For "E&xit" the branch above gives "X".
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return text.substr(at + 1, length);
}

// Every language's menu, paused or not, reaches each item by its own key.
TEST(Tray, EveryItemHasItsOwnAccessKey) {
  for (const char* language : {"en", "zh", "zh-Hant", "ja", "ko", "es", "pt", "fr", "de", "ru"}) {
    for (bool paused : {false, true}) {
      // Fresh for each menu, since keys need to differ only among items shown together. `insert`
      // yields false for a key already taken.
      std::set<std::string> keys;
      for (const ui::trayMenuItem& item : trayMenuItems(language, paused, false)) {
        if (item.separator) continue;
        const std::string key = accessKey(item.text);
        EXPECT_FALSE(key.empty()) << language << ": " << item.text;
        EXPECT_TRUE(keys.insert(key).second) << language << ": " << item.text << " repeats " << key;
      }
    }
  }
}

TEST(Tray, EventActions) {
  // Packs a point as the event carries it, y in the high 16 bits and x in the low ones: (1200,
  // 700) becomes 0x02BC04B0. A negative x such as -5 is stored as 0xFFFB and must be read back as
  // signed.
  auto anchor = [](int x, int y) {
    return static_cast<std::uintptr_t>((static_cast<std::uint16_t>(y) << 16) | static_cast<std::uint16_t>(x));
  };
  ui::trayAction a = trayEventAction(0x7B, anchor(1200, 700), true);
  EXPECT_EQ(a.what, ui::trayAction::menu);
  EXPECT_FALSE(a.atCursor);
  EXPECT_EQ(a.x, 1200);
  EXPECT_EQ(a.y, 700);
  EXPECT_EQ(trayEventAction(0x7B, anchor(-5, -20), true).x, -5);  // signed, on a left monitor
  // Both halves at -1 mean that no position was given, so the menu opens at the cursor.
  EXPECT_TRUE(trayEventAction(0x7B, anchor(-1, -1), true).atCursor);
  EXPECT_EQ(trayEventAction(0x205, anchor(10, 10), true).what, ui::trayAction::nothing);  // once per click
  // With the last argument false, 0x205 is what opens the menu, and its position is ignored in
  // favour of the cursor. With it true, 0x7B does that, and acting on both would open two.
  ui::trayAction old = trayEventAction(0x205, 0, false);
  EXPECT_EQ(old.what, ui::trayAction::menu);
  EXPECT_TRUE(old.atCursor);
  for (unsigned restore : {0x202u, 0x400u, 0x401u})
    EXPECT_EQ(trayEventAction(restore, 0, true).what, ui::trayAction::restore);
  EXPECT_EQ(trayEventAction(0x200, 0, true).what, ui::trayAction::nothing);
}

// A notification area that knows whether it holds the icon. `addTimesOut` is a busy shell at
// logon: NIM_ADD adds the icon but reports failure.
class fakeShell : public ui::trayShell {
public:
  bool icon = false, addTimesOut = false, versionWorks = true;
  std::string calls;

  bool add() override {
    calls += "A";
    // A second add fails while the icon is there, which is what a retry meets after an add that
    // timed out.
    if (icon) return false;
    icon = true;
    return !addTimesOut;
  }
  bool modify() override {
    calls += "M";
    return icon;
  }
  bool setVersion4() override {
    calls += "V";
    return icon && versionWorks;
  }
};

TEST(Tray, RefreshAddsModifiesAndRecovers) {
  struct row {
    const char* name;
    bool iconBefore, addTimesOut, addedBefore;
    const char* calls;
    bool added;
  };
  // A failed add is followed by a modify, whose success proves that the icon exists after all. A
  // failed modify means that the icon is gone, so it is added again and the version set anew. A
  // plain refresh needs no version call, as the earlier state already has it.
  const row rows[] = {
      {"first add", false, false, false, "AV", true},
      {"refresh", true, false, true, "M", true},
      {"add timed out but the icon exists", false, true, false, "AMV", true},
      {"retry after a timed-out add", true, false, false, "AMV", true},
      {"notification area re-created", false, false, true, "MAV", true},
  };
  for (const row& r : rows) {
    fakeShell shell;
    shell.icon = r.iconBefore;
    shell.addTimesOut = r.addTimesOut;
    ui::trayIconState now = ui::refreshTrayIcon(shell, {r.addedBefore, r.addedBefore});
    EXPECT_EQ(shell.calls, r.calls) << r.name;
    EXPECT_EQ(now.added, r.added) << r.name;
    EXPECT_TRUE(now.version4) << r.name;
  }
}

TEST(Tray, RefreshWithoutShellKeepsRetrying) {
  // Fails without placing an icon, so the modify that follows fails too and the state stays "not
  // added" for a later try.
  struct unavailable : fakeShell {
    bool add() override {
      calls += "A";
      return false;
    }
  } shell;
  ui::trayIconState now = ui::refreshTrayIcon(shell, {});
  EXPECT_FALSE(now.added);
  EXPECT_EQ(shell.calls, "AM");  // no version call for an icon that is not there

  fakeShell old;
  old.versionWorks = false;
  EXPECT_FALSE(ui::refreshTrayIcon(old, {}).version4);
  // An icon whose version could not be set is kept, not taken away.
  EXPECT_TRUE(old.icon);
}

}  // namespace

namespace {

TEST(Tray, RecordingIconIsARedDiscInAWhiteRimOnAClearGround) {
  for (int size : {16, 20, 24, 32}) {
    const std::vector<std::uint32_t> pixels = ui::recordingIconPixels(size);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size * size)) << size;
    // Pixels lie row by row from the top, with alpha in the highest byte. At size 16 the centre is
    // (8, 8) and the rim is sampled at (8, 2).
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * size + x)]; };
    EXPECT_EQ(at(size / 2, size / 2), 0xFFD93025u) << size;
    EXPECT_EQ(at(size / 2, size / 8), 0xFFFFFFFFu) << size;  // the rim above the disc
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
      EXPECT_EQ(at(x, y) >> 24, 0u) << size << " corner " << x << "," << y;
  }
  EXPECT_TRUE(ui::recordingIconPixels(0).empty());
}

}  // namespace
