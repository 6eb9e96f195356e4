#pragma once
// Starting with Windows: the per-user Run value that starts the receiver at log-on without its
// window, and the tray item's decisions over it. The registry calls are the adapter's
// (autostart_win32.cpp) or a test's stand-in.
#include <optional>
#include <string>
#include <vector>

namespace ui {

// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, value "TallowickMobile".
inline constexpr const wchar_t* runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* runValueName = L"TallowickMobile";
// The argument of the Run value's start: the receiver starts as always but keeps its window hidden.
inline constexpr const wchar_t* backgroundArgument = L"--background";

// The one Run value of this program, and the names of the paths it holds.
class runValue {
public:
  virtual ~runValue() = default;
  // The value's text (a REG_EXPAND_SZ value expanded); nothing when it is absent, not a string,
  // or cannot be read.
  virtual std::optional<std::wstring> read() = 0;
  // Stores `command` as a plain string; false when nothing was stored.
  virtual bool write(const std::wstring& command) = 0;
  // Deletes the value; true also when it was already absent.
  virtual bool remove() = 0;
  // `path` in its long form, each short (8.3) name as the file system's full name; `path` as it
  // is when it cannot be found.
  virtual std::wstring longForm(const std::wstring& path) = 0;
};

// The Run value's text for the program at `programPath`: the quoted path, then the background
// argument.
std::wstring autostartCommand(const std::wstring& programPath);
// True only while the value starts this very program: its quoted path names `programPath` as
// Windows compares names (case aside, short names in their long form) and the background
// argument follows. A value naming another path (the program was moved) is another program's
// start. False when the path is unknown (empty).
bool startsWithWindows(runValue& value, const std::wstring& programPath);
// The tray item's choice: removes this program's value, or stores the command for
// `programPath` (in its long form) over any other value. False when the registry refused, which
// leaves the value as it was, or when the path is unknown.
bool toggleStartWithWindows(runValue& value, const std::wstring& programPath);

// True when the program's arguments (without the program name) ask for a start without the window.
bool startsInBackground(const std::vector<std::wstring>& arguments);

}  // namespace ui
