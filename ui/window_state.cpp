#include "ui/window_state.h"

bool pairingVisible = false;
modelSource shownModel;
std::string shownModelState;
int shownModelPercent = 0;
bool trayAdded = false;
int dpi = 96;
