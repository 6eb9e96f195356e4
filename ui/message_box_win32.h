#pragma once
// The program's message boxes, titled with its name. UI thread only.
#include <windows.h>

#include <string>

namespace ui {

// An error box without an owner: it also shows before the window exists.
void alert(const std::string& text);
// A yes/no question over `owner`; true for "Yes".
bool ask(HWND owner, const std::string& question);

}  // namespace ui
