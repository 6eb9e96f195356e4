#pragma once
// A cancellable deadline shared by the work it bounds (an install, a download, one engine run).
// A child ends when its parent ends, when its own deadline passes or when it is cancelled.
// Copies share one state; every member is safe to call from any thread.
#include <chrono>
#include <memory>

namespace models {

class context {
public:
  using clock = std::chrono::steady_clock;

  static context background();  // never ends
  context withTimeout(clock::duration timeout) const;
  context withCancel() const;

  void cancel() const;
  bool done() const;                   // cancelled or expired, here or in a parent
  bool cancelled() const;              // ended by cancel (here or in a parent) before its deadline
  bool expired() const;                // ended by a deadline
  clock::time_point deadline() const;  // the earliest deadline on the way to the root
  // Waits until `timeout` has passed or the context ends; true when it ended.
  bool waitFor(clock::duration timeout) const;

private:
  struct state;
  explicit context(std::shared_ptr<state> s) : s(std::move(s)) {}
  std::shared_ptr<state> s;
};

}  // namespace models
