#pragma once
// The unit tests replace the global operator new and delete (allocation_meter.cpp) to count
// the bytes live at any moment, so that a test can bound what an operation holds at its peak,
// and to refuse single requests above a limit, as a malloc limit would.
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
