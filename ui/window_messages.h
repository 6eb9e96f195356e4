#pragma once
// The main window's private messages, timers and class name: what other threads and processes
// post to it and what the window sets for itself. Constants only.
#include <cstdint>
#include <initializer_list>

namespace ui {

// Other processes and the installer know these numbers: a message that shares one of them is
// taken for it.
constexpr unsigned trayCallbackMessage = 0x8047;    // WM_APP + 71, the notification icon's events
constexpr unsigned restoreMessage = 0x8048;         // WM_APP + 72, posted by a second instance
constexpr unsigned modelChangedMessage = 0x8049;    // WM_APP + 73, posted by the model manager
constexpr unsigned quitMessage = 0x804A;            // WM_APP + 74, posted by "--quit" and the installer
constexpr unsigned dictationEndedMessage = 0x804B;  // WM_APP + 75, a recording ended by itself; wParam: a recordingEnd
constexpr unsigned dictationKeyUpMessage = 0x804C;  // WM_APP + 76, the held dictation key was released
constexpr unsigned dictationChangedMessage = 0x804D;  // WM_APP + 77, the dictation's notice or recording state changed

constexpr bool distinctMessages(std::initializer_list<unsigned> messages) {
  for (auto a = messages.begin(); a != messages.end(); ++a)
    for (auto b = a + 1; b != messages.end(); ++b)
      if (*a == *b) return false;
  return true;
}
static_assert(distinctMessages({trayCallbackMessage, restoreMessage, quitMessage, modelChangedMessage,
                                dictationEndedMessage, dictationKeyUpMessage, dictationChangedMessage}),
              "two of the main window's messages share a number");

// The window's three timers: the pairing code's, the connection check's and the tray icon's
// retry while the notification area refuses it.
constexpr std::uintptr_t pairingTimer = 1;
constexpr unsigned pairingTimerSeconds = 60;
constexpr unsigned pairingTimerMillis = pairingTimerSeconds * 1000;
constexpr std::uintptr_t connectionTimer = 2;
constexpr unsigned connectionTimerMillis = 1000;
constexpr unsigned trayRetryTimer = 22091;
constexpr unsigned trayRetryMillis = 3000;
static_assert(distinctMessages({static_cast<unsigned>(pairingTimer), static_cast<unsigned>(connectionTimer),
                                trayRetryTimer}),
              "two of the main window's timers share an id");

// A second instance finds the running one by this class.
constexpr const wchar_t* windowClassName = L"TallowickMobile";

}  // namespace ui
