// tallowick.exe: the receiver. One argument is read: "--background", the start at log-on,
// which keeps the window hidden.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "receiver/startup.h"
#include "ui/autostart.h"

namespace receiving {
namespace {

// The arguments after the program name, split the way the C runtime splits them.
std::vector<std::wstring> programArguments() {
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) return {};
  std::vector<std::wstring> arguments(split + (count > 0 ? 1 : 0), split + count);
  LocalFree(split);
  return arguments;
}

}  // namespace
}  // namespace receiving

// The process ends here, without destroying the receiver or anything static: the listener task
// and up to 16 connection tasks may still be inside request handling, using the receiver
// (capture tokens, the pairing key, the model manager) and the localization table.
// `runReceiver` has closed the models and released the fonts; the system reclaims the rest.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  receiving::receiver r;
  std::_Exit(receiving::runReceiver(r, ui::startsInBackground(receiving::programArguments())));
}
