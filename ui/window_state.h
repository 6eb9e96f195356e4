#pragma once
// State of the main window that the other parts read: the pairing-code flag, the model snapshot
// and the tray flag. All of it is owned by the UI thread: written and read there only.
#include <string>

#include "models/catalog.h"

// The pairing QR code is shown. Never set while input is paused or no address exists.
extern bool pairingVisible;

// The window's copy of the model manager's state: current catalog entry, state text ("absent",
// "downloading", "checking", "ready", "failed", "busy"; empty before the first sync) and percent
// (0 to 100).
extern modelSource shownModel;
extern std::string shownModelState;
extern int shownModelPercent;

// The notification icon is in the notification area.
extern bool trayAdded;

// The layout density chosen once at start, before the window exists (dots per inch, at least 84
// unless the screen itself reports less).
extern int dpi;
