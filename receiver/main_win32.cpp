// tallowick.exe: the receiver. No command-line arguments are read.
#include <windows.h>

#include <cstdlib>

#include "receiver/startup.h"

// The process ends here, without static destruction: the listener task and up to 16 connection
// tasks may still be inside request handling, using the process-wide state (capture tokens, the
// pairing key, the localization table, the model manager). `runReceiver` has closed the models
// and released the fonts; the system reclaims the rest.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { std::_Exit(runReceiver()); }
