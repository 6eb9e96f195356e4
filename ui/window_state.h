#pragma once
// The main window's own state, held by the window object over the receiver's view. Owned by the
// UI thread: written and read there only.
#include <optional>

#include "models/catalog.h"
#include "models/model_state.h"
#include "ui/receiver_view.h"

namespace ui {

struct windowState {
  explicit windowState(receiverView& receiver) : receiver(receiver) {}

  receiverView& receiver;

  // The pairing QR code is shown. Never set while input is paused or no address exists.
  bool pairingVisible = false;

  // The window's copy of the model manager's state: current catalog entry, state (none before
  // the first sync) and percent (0 to 100).
  models::modelSource shownModel;
  std::optional<models::modelState> shownModelState;
  int shownModelPercent = 0;

  // The notification icon is in the notification area.
  bool trayAdded = false;
};

}  // namespace ui
