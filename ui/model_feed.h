#pragma once
// The window's view of the model manager: a snapshot of its current entry, state and percent,
// and the comparison that decides what a model change repaints. UI thread only.
#include <string>

#include "models/catalog.h"

struct modelSnapshot {
  modelSource source;
  std::string state;  // "absent", "downloading", "checking", "ready", "failed", "busy"
  int percent = 0;    // 0 to 100

  bool operator==(const modelSnapshot&) const = default;
};

// Reads the model manager's state (each read takes the manager's lock).
modelSnapshot readModel();
// The reason of the last failure ("disk", "network", "checksum", "load" or empty).
std::string readFailureReason();

// What a new snapshot changes: nothing, the row only, or the row and the model button's caption
// (a new state or a new entry).
struct modelChange {
  bool changed = false;
  bool captionChanged = false;
};
modelChange compareModel(const modelSnapshot& shown, const modelSnapshot& now);

// Cancels the manager's running work and waits for it.
void closeModels();
