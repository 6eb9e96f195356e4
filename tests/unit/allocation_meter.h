#pragma once
// The unit tests replace the global operator new and delete (allocation_meter.cpp) to count
// the bytes live at any moment, so that a test can bound what an operation holds at its peak,
// to refuse single requests above a limit, as a malloc limit would, and to make one chosen
// allocation fail, so that a test can show what a failure at that point leaves behind.
#include <atomic>
#include <cstddef>

// Measures from its construction: `peak` is the highest number of live bytes above the level
// at that moment. One meter at a time; allocations of every thread count.
class allocationMeter {
public:
  allocationMeter();
  void restart();  // measures afresh from now, as if constructed now
  std::size_t peak() const;

private:
  std::size_t start;
};

// While it lives, any single allocation above `bytes` throws std::bad_alloc.
class allocationLimit {
public:
  explicit allocationLimit(std::size_t bytes);
  ~allocationLimit();
  allocationLimit(const allocationLimit&) = delete;
  allocationLimit& operator=(const allocationLimit&) = delete;
};

// While it lives, the allocations of the constructing thread succeed `passing` times and then
// one fails (std::bad_alloc, or null for the nothrow forms); later ones succeed again. Made on
// another thread (a task's), it must outlive that thread or its failure; `struck` may be asked
// from any thread.
class allocationFailure {
public:
  explicit allocationFailure(std::size_t passing);
  ~allocationFailure();
  allocationFailure(const allocationFailure&) = delete;
  allocationFailure& operator=(const allocationFailure&) = delete;
  bool struck() const;  // whether the failing allocation has happened

private:
  std::atomic<bool> hit{false};
};
