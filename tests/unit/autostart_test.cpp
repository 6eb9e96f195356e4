/*
 * Checks the rules for starting with Windows through a Run value held in memory instead of the
 * registry. The tests set the stored command, the refusal switch and the table of long path names,
 * call the functions under test, and then look at the value and at the counts of writes and
 * removals. The first tests settle which stored commands count as the running program's own, the
 * next follow the toggle as it adds, replaces, removes or is refused, and the last covers the
 * argument that the stored command carries.
 */
#include "ui/autostart.h"

#include <gtest/gtest.h>

#include <map>

using ui::startsInBackground;
using ui::toggleStartWithWindows;

namespace {

const std::wstring here = L"C:\\Users\\Ann\\Tallowick Mobile\\tallowick.exe";
// The path holds a space, so a command that lost its quotes would differ from this one.
const std::wstring hereCommand = L"\"C:\\Users\\Ann\\Tallowick Mobile\\tallowick.exe\" --background";

// A Run value held in memory; `refuses` is a registry that fails every change, `longNames` the
// file system's long forms of short paths.
class fakeRunValue : public ui::runValue {
public:
  std::optional<std::wstring> stored;
  bool refuses = false;
  int writes = 0, removes = 0;
  std::map<std::wstring, std::wstring> longNames;

  std::optional<std::wstring> read() override { return stored; }
  bool write(const std::wstring& command) override {
    // Counted before the refusal, so the counters show attempts and not only successes.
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
  std::wstring longForm(const std::wstring& path) override {
    auto found = longNames.find(path);
    // A path without an entry comes back unchanged, so only tests that fill longNames see a
    // conversion.
    return found == longNames.end() ? path : found->second;
  }
};

TEST(Autostart, CommandIsTheQuotedPathAndTheBackgroundArgument) {
  EXPECT_EQ(ui::autostartCommand(here), hereCommand);
  EXPECT_EQ(ui::autostartCommand(L"D:\\t.exe"), L"\"D:\\t.exe\" --background");
}

TEST(Autostart, CheckedOnlyForThisProgramsOwnValue) {
  struct row {
    const char* name;
    // nullopt stands for no value at all, which is a different case from an empty string; both
    // must read as unchecked.
    std::optional<std::wstring> stored;
    bool checked;
  };
  const row rows[] = {
      {"absent", std::nullopt, false},
      {"this program", hereCommand, true},
      {"the program was moved", L"\"D:\\Old place\\tallowick.exe\" --background", false},
      {"this path without the background argument", L"\"" + here + L"\"", false},
      {"this path unquoted", here + L" --background", false},
      {"empty", L"", false},
      {"empty quotes", L"\"\" --background", false},
      {"an unclosed quote", L"\"" + here + L" --background", false},
      {"the path in capitals", L"\"C:\\USERS\\ANN\\TALLOWICK MOBILE\\TALLOWICK.EXE\" --background", true},
      {"the path in small letters", L"\"c:\\users\\ann\\tallowick mobile\\tallowick.exe\" --background", true},
      {"the path's short form", L"\"C:\\Users\\Ann\\TALLOW~1\\tallowick.exe\" --background", true},
      {"blanks around the argument", L"\"" + here + L"\"  \t--background ", true},
      {"the argument joined to the quote", L"\"" + here + L"\"--background", false},
      {"the argument in capitals", L"\"" + here + L"\" --BACKGROUND", false},
      {"another argument as well", L"\"" + here + L"\" --background --other", false},
      {"a longer name", L"\"C:\\Users\\Ann\\Tallowick Mobile\\tallowick.exe.old\" --background", false},
  };
  for (const row& r : rows) {
    fakeRunValue value;
    value.stored = r.stored;
    // Set for every row, but it matters only to the one that stores the short form: TALLOW~1 has
    // to resolve to the running program's path before the two are compared.
    value.longNames[L"C:\\Users\\Ann\\TALLOW~1\\tallowick.exe"] = here;
    EXPECT_EQ(ui::startsWithWindows(value, here), r.checked) << r.name;
  }
  fakeRunValue value;
  // The stored command is built from the same empty path, so the two sides agree and only a
  // refusal of the empty path itself can give false.
  value.stored = ui::autostartCommand(L"");
  EXPECT_FALSE(ui::startsWithWindows(value, L"")) << "a path that cannot be told is never this program";
}

// Beyond ASCII a letter matches only the capital Windows folds it to, and only where that
// capital folds back to it.
TEST(Autostart, NamesMatchCaseAsideAsWindowsFoldsThem) {
  struct row {
    const wchar_t* stored;
    const wchar_t* program;
    bool checked;
  };
  // Small sigma folds to capital sigma and back to itself, so that row matches. Final sigma also
  // folds to capital sigma, but the capital folds back to the ordinary small one, so that row does
  // not.
  const row rows[] = {
      {L"C:\\T\u00c9ST\\t.exe", L"C:\\t\u00e9st\\t.exe", true},                    // É, é
      {L"C:\\\u0414\u041e\u041c\\t.exe", L"C:\\\u0434\u043e\u043c\\t.exe", true},  // Cyrillic
      {L"C:\\\u03a3\u039f\u03a6\\t.exe", L"C:\\\u03c3\u03bf\u03c6\\t.exe", true},  // Greek
      {L"C:\\\u0178\\t.exe", L"C:\\\u00ff\\t.exe", true},                          // Ÿ, ÿ
      {L"C:\\I\\t.exe", L"C:\\\u0131\\t.exe", false},                              // dotless ı
      {L"C:\\\u0130\\t.exe", L"C:\\i\\t.exe", false},                              // dotted İ
      {L"C:\\S\\t.exe", L"C:\\\u017f\\t.exe", false},                              // long ſ
      {L"C:\\\u03a3\\t.exe", L"C:\\\u03c2\\t.exe", false},                         // final ς
      {L"C:\\SS\\t.exe", L"C:\\\u00df\\t.exe", false},                             // ß stays one letter
      {L"C:\\K\\t.exe", L"C:\\\u212a\\t.exe", false},                              // the Kelvin sign
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    fakeRunValue value;
    // Built by autostartCommand, so the quotes and the argument are right and only the letters of
    // the path decide the result.
    value.stored = ui::autostartCommand(rows[i].stored);
    EXPECT_EQ(ui::startsWithWindows(value, rows[i].program), rows[i].checked) << "row " << i;
  }
}

TEST(Autostart, AProgramStartedByItsShortPathIsStillChecked) {
  fakeRunValue value;
  const std::wstring shortPath = L"C:\\Users\\Ann\\TALLOW~1\\TALLOW~1.EXE";
  value.longNames[shortPath] = here;
  ASSERT_TRUE(toggleStartWithWindows(value, shortPath));
  EXPECT_EQ(value.stored, hereCommand) << "the value names the program by its long form";
  EXPECT_TRUE(ui::startsWithWindows(value, shortPath));
  // The program is still known by its short path while the value holds the long one. Without
  // converting the running path, this toggle would see a foreign value and rewrite it instead of
  // removing it.
  ASSERT_TRUE(toggleStartWithWindows(value, shortPath));
  EXPECT_FALSE(value.stored);
}

TEST(Autostart, ChoosingAddsRemovesOrRewritesTheValue) {
  fakeRunValue value;
  ASSERT_TRUE(toggleStartWithWindows(value, here));
  EXPECT_EQ(value.stored, hereCommand);
  ASSERT_TRUE(toggleStartWithWindows(value, here));
  EXPECT_FALSE(value.stored);

  fakeRunValue moved;  // shown unchecked
  moved.stored = L"\"D:\\Old place\\tallowick.exe\" --background";
  ASSERT_TRUE(toggleStartWithWindows(moved, here));
  EXPECT_EQ(moved.stored, hereCommand) << "the current path replaces the old one";
  // The old value is overwritten in one step; removing it first would lose it if the write then
  // failed.
  EXPECT_EQ(moved.removes, 0);
}

TEST(Autostart, ARefusedChangeLeavesTheValueAndReportsIt) {
  // Starting without a value tries the refused write, starting with the program's own value the
  // refused removal.
  for (std::optional<std::wstring> before : {std::optional<std::wstring>{}, std::optional{hereCommand}}) {
    fakeRunValue value;
    value.stored = before;
    value.refuses = true;
    EXPECT_FALSE(toggleStartWithWindows(value, here));
    EXPECT_EQ(value.stored, before);
  }
  fakeRunValue value;
  EXPECT_FALSE(toggleStartWithWindows(value, L""));
  EXPECT_EQ(value.writes + value.removes, 0) << "nothing is written for a path that cannot be told";
}

TEST(Autostart, BackgroundArgument) {
  EXPECT_TRUE(startsInBackground({L"--background"}));
  EXPECT_TRUE(startsInBackground({L"other", L"--background"}));
  EXPECT_FALSE(startsInBackground({}));
  // The argument has to match whole and in its exact case, so neither a capital letter nor an
  // attached value is accepted.
  EXPECT_FALSE(startsInBackground({L"--Background"}));
  EXPECT_FALSE(startsInBackground({L"--background=1"}));
}

}  // namespace
