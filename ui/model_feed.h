#pragma once
// The window's copy of the model manager's state: a snapshot of its current entry, state and
// percent (read through receiver_view.h), and the comparison that decides what a model change
// repaints. UI thread only.
#include <string>

#include "models/catalog.h"

struct modelSnapshot {
  modelSource source;
  std::string state;  // "absent", "downloading", "checking", "ready", "failed", "busy"
  int percent = 0;    // 0 to 100

  bool operator==(const modelSnapshot&) const = default;
};

// What a new snapshot changes: nothing, the row only, or the row and the model button's caption
// (a new state or a new entry).
struct modelChange {
  bool changed = false;
  bool captionChanged = false;
};
modelChange compareModel(const modelSnapshot& shown, const modelSnapshot& now);
