#include "ui/message_box_win32.h"

#include "platform/utf16.h"

namespace ui {

namespace {
constexpr const wchar_t* boxTitle = L"Tallowick Mobile";
}  // namespace

void alert(const std::string& text) { MessageBoxW(nullptr, platform::widen(text).c_str(), boxTitle, MB_ICONERROR); }

// Every question warns, and "No" is the default: a stray Enter changes nothing.
bool ask(HWND owner, const std::string& question) {
  return MessageBoxW(owner, platform::widen(question).c_str(), boxTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
         IDYES;
}

}  // namespace ui
