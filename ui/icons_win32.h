#pragma once
// The program's icons as Windows icons. UI thread only.
#include <windows.h>

namespace ui {

// Icon resource 1 at `pixels` square, from its own image of that size where it has one. Every
// call loads a fresh icon that the caller destroys; 0 when the resource is missing.
HICON appIcon(HINSTANCE module, int pixels);
// The icon shown while the microphone records, `size` pixels square, from `recordingIconPixels`:
// a 32-bit colour bitmap with its own alpha and an empty mask. The caller destroys it; 0 when
// the system cannot make it (the usual icon then stays).
HICON recordingTrayIcon(int size);

}  // namespace ui
