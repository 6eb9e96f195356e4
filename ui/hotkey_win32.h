#pragma once
// The dictation key's registration and the watch for its release. UI thread only.
#include <windows.h>

#include <string>

namespace ui {

// Registers the key named `id` for `window` in place of the one before; false when another
// program holds it. "off" registers nothing and succeeds.
bool registerDictationKey(HWND window, const std::string& id);
bool isDictationHotkey(WPARAM id);  // the WM_HOTKEY id is the dictation key's
// From the key's press until its release: posts `dictationKeyUpMessage` to `window` when the
// key or one of its modifiers goes up. False when the release cannot be watched.
bool watchDictationKey(HWND window, const std::string& id);
void stopWatchingDictationKey();

}  // namespace ui
