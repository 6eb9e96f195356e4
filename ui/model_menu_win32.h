#pragma once
// The model menu's Win32 side: shows the portable menu as a popup menu and returns the chosen
// command, and runs the open-file dialog of an import. Included only by *_win32.cpp files.
#include <windows.h>
#include <commdlg.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/owned_handle_win32.h"
#include "ui/model_menu.h"

namespace ui {

// A popup menu built from `menu`, submenus included; destroyed with them when this ends.
// The handle is null when Windows could not create the menu.
class popupMenu {
public:
  explicit popupMenu(const modelMenu& menu);

  HMENU handle() const { return menu_.get(); }

private:
  platform::ownedMenu menu_;
};

// Shows `menu` with its top-right corner at the bottom-right corner of `button`, owned by
// `owner`, without menu notifications; the chosen command, or 0 when dismissed or not shown.
int trackModelMenu(HWND owner, HWND button, const modelMenu& menu);

// The open-file dialog's record with the buffers it points into (so it is neither copied nor
// moved): the title, the one filter, and an empty file-name buffer of `importPathUnits` units.
struct openFileRequest {
  openFileRequest(HWND owner, const importDialog& dialog);
  openFileRequest(const openFileRequest&) = delete;
  openFileRequest& operator=(const openFileRequest&) = delete;

  std::wstring title;
  std::wstring filter;  // display text, NUL, pattern, NUL, NUL
  std::vector<wchar_t> path;
  OPENFILENAMEW record{};
};

// The file the user confirmed, or none when the dialog is cancelled or fails.
std::optional<std::filesystem::path> chooseModelFile(HWND owner, const importDialog& dialog);

}  // namespace ui
