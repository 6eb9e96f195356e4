// The dictation key's Win32 side under Wine: RegisterHotKey refuses a combination another
// window holds, and the window then says so. Windows need a display: without one (plain ctest)
// these tests are skipped; tests/e2e/mic.sh presses the key for real, and runs these while its
// receiver holds Ctrl+Alt+Space or Ctrl+Shift+Space, which they therefore leave alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "receiver/dictation.h"
#include "receiver/receiver.h"
#include "receiver/state_view.h"
#include "tests/unit/scratch_folder.h"
#include "ui/hotkey_win32.h"
#include "ui/icons_win32.h"
#include "ui/main_window_win32.h"
#include "ui/recording_icon.h"

namespace {

bool hasDisplay() { return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0; }

HWND plainWindow() {
  return CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

TEST(dictationKey, aCombinationHeldElsewhereIsRefusedAndTheWindowSaysSo) {
  if (!hasDisplay()) GTEST_SKIP() << "no display";
  HWND holder = plainWindow(), window = plainWindow();
  ASSERT_TRUE(holder && window);
  ASSERT_TRUE(RegisterHotKey(holder, 7, MOD_CONTROL | MOD_ALT, 'M'));

  EXPECT_FALSE(ui::registerDictationKey(window, "ctrl+alt+m"));
  EXPECT_TRUE(ui::registerDictationKey(window, "pause"));
  EXPECT_FALSE(RegisterHotKey(holder, 8, MOD_NOREPEAT, VK_PAUSE)) << "the key is not held";
  EXPECT_TRUE(ui::registerDictationKey(window, "off"));
  EXPECT_TRUE(RegisterHotKey(holder, 8, MOD_NOREPEAT, VK_PAUSE)) << "off kept the key";
  UnregisterHotKey(holder, 8);

  receiving::receiver r;
  receiving::dictation dictating(r, {receiving::systemMicrophone(), nullptr, nullptr});
  receiving::stateView view(r);
  scratchFolder folder;
  view.attachDictation(dictating, folder.path / "dictation.txt");
  dictating.configure({"ctrl+alt+m", ui::talkMode::hold, ""});
  ui::mainWindow shown(view, {"en", 96}, GetModuleHandleW(nullptr));
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ui::mainWindow::procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TallowickDictationTest";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND main = CreateWindowExW(0, L"TallowickDictationTest", L"test", WS_OVERLAPPEDWINDOW, 0, 0, 700, 720, nullptr,
                              nullptr, GetModuleHandleW(nullptr), &shown);
  ASSERT_TRUE(main);
  shown.startDictationKey();
  EXPECT_EQ(view.dictationNotice(), "Ctrl+Alt+M is used by another program. Choose another key in the tray menu.");
  dictating.configure({"pause", ui::talkMode::hold, ""});
  shown.startDictationKey();
  EXPECT_EQ(view.dictationNotice(), "") << "a free key leaves the old notice behind";

  DestroyWindow(main);
  DestroyWindow(window);
  DestroyWindow(holder);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }  // drop the quit message
}

}  // namespace

namespace {

// The recording icon as the shell gets it: its colour bitmap holds the pixels with their alpha.
TEST(recordingIcon, holdsThePixelsWithTheirAlpha) {
  constexpr int size = 16;
  HICON icon = ui::recordingTrayIcon(size);
  ASSERT_TRUE(icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> read(size * size);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, info.hbmColor, 0, size, read.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  EXPECT_EQ(rows, size);
  EXPECT_EQ(read, ui::recordingIconPixels(size));
}

}  // namespace
