// tallowick.exe: the receiver. No command-line arguments are read.
#include <windows.h>

#include "receiver/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return runReceiver(); }
