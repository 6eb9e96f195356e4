// tallowick.exe: the receiver. Two arguments are read: "--background", the start at log-on,
// which keeps the window hidden, and "--quit", which ends the running receiver instead (the
// installer's way; exit status 1 when it still runs after 10 s).
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/owned_handle_win32.h"
#include "receiver/startup.h"
#include "ui/autostart.h"
#include "ui/single_instance_win32.h"
#include "ui/single_instance.h"

namespace receiving {
namespace {

// The arguments after the program name, split the way the C runtime splits them.
std::vector<std::wstring> programArguments() {
  int count = 0;
  const platform::ownedLocalMemory<LPWSTR*> split(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!split) return {};
  return std::vector<std::wstring>(split.get() + (count > 0 ? 1 : 0), split.get() + count);
}

}  // namespace
}  // namespace receiving

// The process ends here, without destroying the receiver or anything static: the listener task
// and up to 16 connection tasks may still be inside request handling, using the receiver
// (capture tokens, the pairing key, the model manager) and the localization table.
// `runReceiver` has closed the models and released the fonts; the system reclaims the rest.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::vector<std::wstring> arguments = receiving::programArguments();
  if (ui::asksToQuit(arguments)) return ui::quitExisting();
  receiving::receiver r;
  std::_Exit(receiving::runReceiver(r, ui::startsInBackground(arguments)));
}
