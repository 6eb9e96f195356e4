/*
 * Checks the Windows form of the model menu and of the import dialog without showing either. A
 * view is built into a real popup menu, whose rows are read back with Win32 calls and compared by
 * id, state and text. The dialog's request is judged by the record it prepares. The expected texts
 * are literals, so they depend on the first catalog entry being Base and on the view's language.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "models/catalog.h"
#include "platform/utf16.h"
#include "ui/model_menu.h"
#include "ui/model_menu_win32.h"

using models::catalog;

namespace {

struct shownItem {
  UINT type, state, id;
  bool hasSubmenu;
  std::string text;
};

// A failed query is reported but does not stop the test, and the returned item then has whatever
// the zeroed structure still holds.
shownItem itemAt(HMENU menu, UINT position) {
  wchar_t text[256] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
  info.dwTypeData = text;
  // One less than the array's length, so the last element stays zero and the text is terminated
  // even when it fills the buffer.
  info.cch = 255;
  // TRUE makes the number a position instead of a command id, which is how the separator and the
  // submenu row can be reached too.
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info)) << position;
  return {info.fType, info.fState, info.wID, info.hSubMenu != nullptr, platform::narrow(text)};
}

TEST(windowsModelMenu, popupHoldsTheItemsMarksAndSubmenu) {
  ui::modelMenuView view;
  view.language = "zh";
  view.entries = catalog();
  view.shownModel = catalog()[0];
  view.state = models::modelState::ready;
  view.windowsProxy = true;
  // Only the first entry counts as installed, so it gets the removal row while another is offered
  // for download.
  view.installed = [](const models::modelSource& entry) { return entry == catalog()[0]; };
  ui::popupMenu popup(ui::buildModelMenu(view));
  HMENU menu = popup.handle();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 4);

  shownItem current = itemAt(menu, 0);
  EXPECT_EQ(current.id, 10u);
  EXPECT_EQ(current.state & (MF_CHECKED | MF_GRAYED), UINT(MF_CHECKED | MF_GRAYED));
  EXPECT_EQ(current.text, "Base · 148 MB");

  shownItem download = itemAt(menu, 1);
  EXPECT_TRUE(download.hasSubmenu);
  EXPECT_EQ(download.text, "下载 Large V3 Turbo · Q5_0 · 574 MB");
  HMENU sources = GetSubMenu(menu, 1);
  ASSERT_EQ(GetMenuItemCount(sources), 4);
  // Ids are listed by row and are not in numeric order: row 2 has id 24 and row 3 has id 23. A
  // choice must be matched by id, never by position.
  const UINT ids[] = {21, 22, 24, 23};
  for (UINT i = 0; i < 4; ++i) {
    shownItem source = itemAt(sources, i);
    EXPECT_EQ(source.id, ids[i]);
    EXPECT_EQ(source.state & (MF_CHECKED | MF_GRAYED), 0u);
  }
  EXPECT_EQ(itemAt(sources, 2).text, "HF-Mirror（第三方镜像 · 直连）");

  EXPECT_TRUE(itemAt(menu, 2).type & MFT_SEPARATOR);
  shownItem remove = itemAt(menu, 3);
  EXPECT_EQ(remove.id, 1u);
  EXPECT_EQ(remove.text, "移除 Base…");
  EXPECT_EQ(remove.state & (MF_CHECKED | MF_GRAYED), 0u);
}

TEST(windowsModelMenu, trackingWithoutAButtonShowsNothing) {
  EXPECT_EQ(ui::trackModelMenu(nullptr, nullptr, ui::modelMenu{}), 0);
}

TEST(windowsModelMenu, openFileRecordNamesTheEntry) {
  ui::openFileRequest request(nullptr, ui::importDialogFor(catalog()[0]));
  const OPENFILENAMEW& r = request.record;
  EXPECT_EQ(r.lStructSize, sizeof(OPENFILENAMEW));
  EXPECT_EQ(platform::narrow(r.lpstrTitle), "Whisper Base · ggml-base.bin");
  const wchar_t expectedFilter[] = L"ggml-base.bin\0*.bin\0";  // and the array's own final NUL
  // The filter holds NULs inside, so both strings are built with an explicit length: 13 + 1 + 5 +
  // 1 characters and the final NUL, 21 in all. Without it the comparison would stop after the
  // first name.
  EXPECT_EQ(std::wstring(r.lpstrFilter, sizeof expectedFilter / sizeof(wchar_t)),
            std::wstring(expectedFilter, sizeof expectedFilter / sizeof(wchar_t)));
  EXPECT_EQ(r.nFilterIndex, 1u);
  EXPECT_EQ(r.nMaxFile, 32768u);
  EXPECT_EQ(r.lpstrFile[0], L'\0');
  EXPECT_EQ(r.Flags, DWORD(OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
}

}  // namespace
