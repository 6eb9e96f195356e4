#include "ui/window_state.h"

int dpi = 96;
