#pragma once
#include <sched.h>

// Keeps this process, and so the engine it starts, on the one processor it runs on now. The
// engine then decodes with one thread: its workers spin while they wait for each other, and on a
// crowded machine six of them can take longer than the transcription deadline.
class onOneProcessor {
public:
  onOneProcessor() {
    pinned_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pinned_ = pinned_ && sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~onOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  onOneProcessor(const onOneProcessor&) = delete;
  onOneProcessor& operator=(const onOneProcessor&) = delete;

private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};
