/*
 * Links each context to its parent by a shared pointer, which keeps the ancestors alive. Questions
 * about the end walk from the context towards the root, locking one state at a time. The nearest
 * context that has ended decides between cancelled and expired.
 */
#include "context.h"

#include <condition_variable>
#include <mutex>

namespace models {

// The chain of states is walked upwards; waiting polls the chain in short steps so a parent's
// cancellation reaches a child without the parent knowing its children.
struct context::state {
  std::shared_ptr<state> parent;
  clock::time_point until = clock::time_point::max();
  std::mutex mu;
  std::condition_variable changed;
  bool cancelledFlag = false;
};

namespace {
constexpr auto pollStep = std::chrono::milliseconds(20);
}

context context::background() { return context(std::make_shared<state>()); }

context context::withTimeout(clock::duration timeout) const {
  auto child = std::make_shared<state>();
  child->parent = s;
  child->until = clock::now() + timeout;
  return context(child);
}

context context::withCancel() const {
  auto child = std::make_shared<state>();
  child->parent = s;
  return context(child);
}

void context::cancel() const {
  {
    std::lock_guard lock(s->mu);
    if (s->until <= clock::now()) return;  // already expired: stays expired
    s->cancelledFlag = true;
  }
  // Wakes only waiters on this same context; those on a child notice at their next poll.
  s->changed.notify_all();
}

bool context::cancelled() const {
  auto now = clock::now();
  for (auto p = s; p; p = p->parent) {
    std::lock_guard lock(p->mu);
    // The flag is tested first: it is set only ahead of the deadline, so a cancelled context stays
    // cancelled once its own deadline passes.
    if (p->cancelledFlag) return true;
    if (p->until <= now) return false;
  }
  return false;
}

bool context::expired() const {
  auto now = clock::now();
  for (auto p = s; p; p = p->parent) {
    std::lock_guard lock(p->mu);
    if (p->cancelledFlag) return false;
    if (p->until <= now) return true;
  }
  return false;
}

bool context::done() const { return cancelled() || expired(); }

context::clock::time_point context::deadline() const {
  auto earliest = clock::time_point::max();
  // Read without the lock: `until` is set only before a new context is handed out.
  for (auto p = s; p; p = p->parent)
    if (p->until < earliest) earliest = p->until;
  return earliest;
}

bool context::waitFor(clock::duration timeout) const {
  auto end = clock::now() + timeout;
  while (!done()) {
    auto now = clock::now();
    if (now >= end) return false;
    // A 50 ms timeout waits about 20, 20 and 10 ms.
    auto step = std::min<clock::duration>(pollStep, end - now);
    // Locked only after done(), which takes this same mutex; a cancel slipping in between costs at
    // most one step.
    std::unique_lock lock(s->mu);
    s->changed.wait_for(lock, step);
  }
  return true;
}

}  // namespace models
