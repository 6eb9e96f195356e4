#pragma once
// Most of a model load is the operating system mapping the fresh memory that the tensors are
// read into, one page fault at a time, and faults taken on several processors at once finish
// sooner. So before a large read the destination's pages are written once by several threads;
// the read itself then only copies. The threads live as long as the toucher (under Wine
// starting and joining one costs most of a millisecond) and wait for the next range by
// yielding, not on a condition variable: under Wine every wake-up is a call to the server, and
// a hundred reads of five wake-ups each cost more than the faults they spread.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace engine {

class pageToucher {
public:
  // Reads smaller than this are not worth waking threads for.
  static constexpr std::size_t minimumBytes = std::size_t{512} << 10;

  // `threads` counts the caller's own: one starts no thread and touches nothing.
  explicit pageToucher(int threads);
  ~pageToucher();
  pageToucher(const pageToucher&) = delete;
  pageToucher& operator=(const pageToucher&) = delete;

  // Writes a zero into every page that [begin, begin + size) reaches, never outside that range,
  // and returns when all are written. Does nothing below minimumBytes or without helpers.
  void touch(void* begin, std::size_t size);

private:
  void help(int part);
  char* partBegin(int part) const;
  char* partEnd(int part) const;

  std::vector<std::thread> helpers;
  char* begin = nullptr;  // the current range, published by `round`
  std::size_t size = 0;
  std::atomic<unsigned> round{0};  // one per touch, so that a helper takes each range once
  std::atomic<int> finished{0};    // helpers done with the current round
  std::atomic<bool> stopping{false};
};

}  // namespace engine
