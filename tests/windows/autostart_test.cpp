// The Run value in the real per-user registry (the test's Wine prefix), and the program's path.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/path_case.h"
#include "platform/win32/owned_handle_win32.h"
#include "tests/unit/scratch_folder.h"
#include "ui/autostart.h"
#include "ui/autostart_win32.h"

namespace {

TEST(autostartRegistry, writesReadsAndRemovesTheRunValue) {
  std::unique_ptr<ui::runValue> value = ui::startupRunValue();
  ASSERT_TRUE(value->remove());
  EXPECT_FALSE(value->read());
  const std::wstring command = ui::autostartCommand(L"C:\\Program Files\\T\u00e9st\\tallowick.exe");
  ASSERT_TRUE(value->write(command));
  EXPECT_EQ(value->read(), command);
  ASSERT_TRUE(value->remove());
  EXPECT_FALSE(value->read());
  EXPECT_TRUE(value->remove()) << "an absent value is removed already";
}

// The same bytes as a binary value start nothing. (A REG_EXPAND_SZ value is read expanded, as
// Windows starts it.)
TEST(autostartRegistry, aValueOfAnotherTypeIsNotThisProgramsStart) {
  const std::wstring path = ui::ownProgramPath();
  const std::wstring command = ui::autostartCommand(path);
  HKEY created = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, ui::runKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr),
      ERROR_SUCCESS);
  {
    const platform::ownedRegistryKey key(created);
    RegSetValueExW(key.get(), ui::runValueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  std::unique_ptr<ui::runValue> value = ui::startupRunValue();
  EXPECT_FALSE(ui::startsWithWindows(*value, path));
  EXPECT_TRUE(value->remove());
}

// A value naming the program by its short (8.3) path, in other capitals, is this program's start.
TEST(autostartRegistry, aShortPathInOtherCapitalsIsThisProgram) {
  scratchFolder scratch;
  const std::filesystem::path program = scratch / "Tallowick Mobile Receiver" / "tallowick-receiver.exe";
  std::filesystem::create_directory(program.parent_path());
  writeWhole(program, "program");
  std::wstring shortPath(MAX_PATH, L'\0');
  shortPath.resize(GetShortPathNameW(program.c_str(), shortPath.data(), MAX_PATH));
  ASSERT_FALSE(shortPath.empty());
  ASSERT_NE(shortPath, program.wstring()) << "the file system gives the long names a short form";
  for (wchar_t& c : shortPath) c = static_cast<wchar_t>(towlower(c));

  std::unique_ptr<ui::runValue> value = ui::startupRunValue();
  EXPECT_TRUE(platform::samePathName(value->longForm(shortPath), program.wstring()));
  ASSERT_TRUE(value->write(ui::autostartCommand(shortPath)));
  EXPECT_TRUE(ui::startsWithWindows(*value, program.wstring()));
  ASSERT_TRUE(ui::toggleStartWithWindows(*value, program.wstring()));
  EXPECT_FALSE(value->read()) << "the choice removes it as this program's value";
}

TEST(autostartRegistry, ownPathIsThisProgram) {
  const std::wstring path = ui::ownProgramPath();
  ASSERT_GT(path.size(), 17u);
  EXPECT_EQ(path.substr(path.size() - 17), L"windows_tests.exe");
  EXPECT_EQ(path[1], L':');
}

}  // namespace
