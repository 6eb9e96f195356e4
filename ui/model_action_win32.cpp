// The model button's call point: the model menu belongs to the model manager's side and is wired
// in here when it exists. Until then the button does nothing.
#include <windows.h>

void modelButton(HWND) {}
