#pragma once
// A guard that runs its `undo` when it goes out of scope, on every way out: what a task raised or
// set on entry (work in flight, `busy`) is undone even when one of its steps throws.
#include <utility>

namespace models {

template <class undoFunction>
class undoOnExit {
public:
  explicit undoOnExit(undoFunction undo) : undo(std::move(undo)) {}
  ~undoOnExit() { undo(); }
  undoOnExit(const undoOnExit&) = delete;
  undoOnExit& operator=(const undoOnExit&) = delete;

private:
  undoFunction undo;
};

}  // namespace models
