#include "ui/model_menu_win32.h"

#include "platform/utf16.h"

namespace ui {

namespace {
// `TPM_RETURNCMD` makes the tracking call return the chosen number itself, and `TPM_NONOTIFY`
// keeps it from also being sent to the owner as a message.
constexpr UINT trackFlags = TPM_RIGHTALIGN | TPM_NONOTIFY | TPM_RETURNCMD;
constexpr DWORD openFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

UINT itemFlags(const menuItem& item) {
  UINT flags = MF_STRING;
  if (item.checked) flags |= MF_CHECKED;
  if (item.grayed) flags |= MF_GRAYED;
  return flags;
}

// Declared ahead because it and `appendSubmenu` call each other for nested menus.
void appendItems(HMENU menu, const modelMenu& items);

void appendSubmenu(HMENU menu, const menuItem& item) {
  platform::ownedMenu submenu(CreatePopupMenu());
  if (!submenu) return;
  appendItems(submenu.get(), item.items);
  // Once attached, the submenu is destroyed with its parent; until then it is ours.
  if (AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.get()),
                  platform::widen(item.text).c_str()))
    submenu.release();
}

void appendItems(HMENU menu, const modelMenu& items) {
  for (const auto& item : items) {
    switch (item.type) {
      case menuItem::kind::separator: AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); break;
      case menuItem::kind::submenu: appendSubmenu(menu, item); break;
      case menuItem::kind::command:
        AppendMenuW(menu, itemFlags(item), static_cast<UINT_PTR>(item.command), platform::widen(item.text).c_str());
        break;
    }
  }
}
}  // namespace

popupMenu::popupMenu(const modelMenu& menu) : menu_(CreatePopupMenu()) {
  if (menu_) appendItems(menu_.get(), menu);
}

int trackModelMenu(HWND owner, HWND button, const modelMenu& menu) {
  RECT edge;
  if (!button || !GetWindowRect(button, &edge)) return 0;
  popupMenu popup(menu);
  if (!popup.handle()) return 0;
  // The popup's right edge is aligned to the button's right edge, and its top to the button's
  // bottom.
  return static_cast<int>(TrackPopupMenu(popup.handle(), trackFlags, edge.right, edge.bottom, 0, owner, nullptr));
}

// `record` points into `filter`, `path` and `title`, so they must be complete before it is filled
// and stay unchanged in place while the dialog runs.
openFileRequest::openFileRequest(HWND owner, const importDialog& dialog)
    : title(platform::widen(dialog.title)), path(importPathUnits, L'\0') {
  filter = platform::widen(dialog.filterName);
  filter.push_back(L'\0');
  filter += platform::widen(dialog.filterPattern);
  filter.push_back(L'\0');  // the list ends with an empty pair: the string's own NUL is the second
  record.lStructSize = sizeof record;
  record.hwndOwner = owner;
  record.lpstrFilter = filter.c_str();
  record.nFilterIndex = 1;
  record.lpstrFile = path.data();
  record.nMaxFile = static_cast<DWORD>(path.size());
  record.lpstrTitle = title.c_str();
  record.Flags = openFlags;
}

std::optional<std::filesystem::path> chooseModelFile(HWND owner, const importDialog& dialog) {
  openFileRequest request(owner, dialog);
  // A cancelled dialog and a failed one both give none.
  if (!GetOpenFileNameW(&request.record)) return std::nullopt;
  // Building the string from the pointer stops at the first NUL, which drops the unused rest of
  // the buffer.
  return std::filesystem::path(std::wstring(request.path.data()));
}

}  // namespace ui
