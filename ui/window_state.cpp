#include "ui/window_state.h"

namespace ui {

int dpi = 96;

}  // namespace ui
