#pragma once
// The window's copy of the model manager's state: a snapshot of its current entry, state and
// percent (read through receiver_view.h), and the comparison that decides what a model change
// repaints. UI thread only.
#include <optional>

#include "models/catalog.h"
#include "models/model_state.h"

namespace ui {

struct modelSnapshot {
  models::modelSource source;
  std::optional<models::modelState> state;  // none in the window's copy before its first sync
  int percent = 0;                          // 0 to 100

  bool operator==(const modelSnapshot&) const = default;
};

// What a new snapshot changes: nothing, the row only, or the row and the model button's caption
// (a new state or a new entry).
struct modelChange {
  bool changed = false;
  bool captionChanged = false;
};
modelChange compareModel(const modelSnapshot& shown, const modelSnapshot& now);

}  // namespace ui
