// The dictation key: registered system-wide with RegisterHotKey, whose WM_HOTKEY tells the
// press; its release is seen by a low-level keyboard hook that exists only while the key is
// held, so no other keystroke passes through the receiver. The hook also swallows the key's
// own events meanwhile, so that a held Space never types into the field being dictated into.
#include "ui/hotkey_win32.h"

#include "ui/dictation_settings.h"
#include "ui/window_messages.h"

namespace ui {

namespace {

constexpr int dictationHotkeyId = 1;

// The hook's procedure has no context argument: what it watches lives here, UI thread only.
HHOOK releaseHook = nullptr;
HWND hookWindow = nullptr;
hotkeyChoice heldKey{};

LRESULT CALLBACK watchRelease(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
    if (up && releasesHotkey(heldKey, key->vkCode)) {
      PostMessageW(hookWindow, dictationKeyUpMessage, 0, 0);
      stopWatchingDictationKey();
      return key->vkCode == heldKey.virtualKey ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
    }
    if (key->vkCode == heldKey.virtualKey) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool registerDictationKey(HWND window, const std::string& id) {
  UnregisterHotKey(window, dictationHotkeyId);
  const std::optional<hotkeyChoice> key = hotkeyNamed(id);
  if (!key) return true;  // "off": nothing to hold
  return RegisterHotKey(window, dictationHotkeyId, key->modifiers | MOD_NOREPEAT, key->virtualKey) != FALSE;
}

bool isDictationHotkey(WPARAM id) { return id == dictationHotkeyId; }

bool watchDictationKey(HWND window, const std::string& id) {
  const std::optional<hotkeyChoice> key = hotkeyNamed(id);
  if (!key) return false;
  stopWatchingDictationKey();
  heldKey = *key;
  hookWindow = window;
  releaseHook = SetWindowsHookExW(WH_KEYBOARD_LL, watchRelease, GetModuleHandleW(nullptr), 0);
  return releaseHook != nullptr;
}

void stopWatchingDictationKey() {
  if (releaseHook) UnhookWindowsHookEx(releaseHook);
  releaseHook = nullptr;
}

}  // namespace ui
