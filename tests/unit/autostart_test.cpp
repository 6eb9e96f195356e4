/*
 * Checks the start-with-Windows setting without a registry: the functions under test work on a
 * stored command held in memory, and the tests look at what is left there and at how many changes
 * were tried. A toggle is judged by its return value, the stored text and those counts together.
 * The last test needs no store, as it covers only how the background argument is recognized.
 */
#include "ui/autostart.h"

#include <gtest/gtest.h>

using ui::startsInBackground;
using ui::toggleStartWithWindows;

namespace {

// The folder name holds a space, so the expected command shows why the path needs its quotes.
const std::wstring here = L"C:\\Users\\Ann\\Tallowick Mobile\\tallowick.exe";
const std::wstring hereCommand = L"\"C:\\Users\\Ann\\Tallowick Mobile\\tallowick.exe\" --background";

// A Run value held in memory; `refuses` is a registry that fails every change.
class fakeRunValue : public ui::runValue {
public:
  std::optional<std::wstring> stored;
  bool refuses = false;
  int writes = 0, removes = 0;

  std::optional<std::wstring> read() override { return stored; }
  bool write(const std::wstring& command) override {
    // Counted before the refusal, so the counters show attempts, not successes.
    ++writes;
    if (refuses) return false;
    stored = command;
    return true;
  }
  bool remove() override {
    ++removes;
    if (refuses) return false;
    stored.reset();
    return true;
  }
};

TEST(Autostart, CommandIsTheQuotedPathAndTheBackgroundArgument) {
  EXPECT_EQ(ui::autostartCommand(here), hereCommand);
  EXPECT_EQ(ui::autostartCommand(L"D:\\t.exe"), L"\"D:\\t.exe\" --background");
}

TEST(Autostart, CheckedOnlyForThisProgramsOwnValue) {
  struct row {
    const char* name;
    std::optional<std::wstring> stored;
    bool checked;
  };
  // The near misses each break one part of the expected command: its path, its argument or its
  // quotes. Only the whole text counts as checked.
  const row rows[] = {
      {"absent", std::nullopt, false},
      {"this program", hereCommand, true},
      {"the program was moved", L"\"D:\\Old place\\tallowick.exe\" --background", false},
      {"this path without the background argument", L"\"" + here + L"\"", false},
      {"this path unquoted", here + L" --background", false},
      {"empty", L"", false},
  };
  for (const row& r : rows) {
    fakeRunValue value;
    value.stored = r.stored;
    EXPECT_EQ(ui::startsWithWindows(value, here), r.checked) << r.name;
  }
  fakeRunValue value;
  // Stores exactly the command an empty path produces, so comparing the texts alone would report a
  // match; the empty path has to be rejected for itself.
  value.stored = ui::autostartCommand(L"");
  EXPECT_FALSE(ui::startsWithWindows(value, L"")) << "a path that cannot be told is never this program";
}

TEST(Autostart, ChoosingAddsRemovesOrRewritesTheValue) {
  fakeRunValue value;
  ASSERT_TRUE(toggleStartWithWindows(value, here));
  EXPECT_EQ(value.stored, hereCommand);
  // The same call undoes the first one, because the value now matches this program.
  ASSERT_TRUE(toggleStartWithWindows(value, here));
  EXPECT_FALSE(value.stored);

  fakeRunValue moved;  // shown unchecked
  moved.stored = L"\"D:\\Old place\\tallowick.exe\" --background";
  ASSERT_TRUE(toggleStartWithWindows(moved, here));
  EXPECT_EQ(moved.stored, hereCommand) << "the current path replaces the old one";
  // The old command is overwritten in place, with no removal first that could leave nothing stored
  // if the write then failed.
  EXPECT_EQ(moved.removes, 0);
}

TEST(Autostart, ARefusedChangeLeavesTheValueAndReportsIt) {
  // The two starting values take the toggle both ways: with none stored it tries to write, with
  // this program's command it tries to remove.
  for (std::optional<std::wstring> before : {std::optional<std::wstring>{}, std::optional{hereCommand}}) {
    fakeRunValue value;
    value.stored = before;
    value.refuses = true;
    EXPECT_FALSE(toggleStartWithWindows(value, here));
    EXPECT_EQ(value.stored, before);
  }
  // This store accepts changes, so the false result comes from the empty path alone.
  fakeRunValue value;
  EXPECT_FALSE(toggleStartWithWindows(value, L""));
  EXPECT_EQ(value.writes + value.removes, 0) << "nothing is written for a path that cannot be told";
}

// The argument may stand at any position but must match whole and in its exact case.
TEST(Autostart, BackgroundArgument) {
  EXPECT_TRUE(startsInBackground({L"--background"}));
  EXPECT_TRUE(startsInBackground({L"other", L"--background"}));
  EXPECT_FALSE(startsInBackground({}));
  EXPECT_FALSE(startsInBackground({L"--Background"}));
  EXPECT_FALSE(startsInBackground({L"--background=1"}));
}

}  // namespace
