#pragma once
// The single instance over the system's windows and processes.

namespace ui {

// Wakes the running instance; false when there is none.
bool restoreExisting();
// "--quit": asks the running instance to end and waits for it; the exit status (`quitStatus`).
int quitExisting();

}  // namespace ui
