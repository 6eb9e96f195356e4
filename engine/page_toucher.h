#pragma once
// Most of a model load is the operating system mapping the fresh memory that the tensors are
// read into, one page fault at a time, and faults taken on several processors at once finish
// sooner. So before a large read the destination's pages are written once by several threads;
// the read itself then only copies. The threads live as long as the toucher: under Wine
// starting and joining one costs most of a millisecond, more than touching a tensor.
#include <condition_variable>
#include <cstddef>
#include <mutex>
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
  std::mutex lock;
  std::condition_variable changed;
  char* begin = nullptr;  // the current range
  std::size_t size = 0;
  unsigned round = 0;  // one per touch, so that a helper takes each range once
  int finished = 0;    // helpers done with the current round
  bool stopping = false;
};

}  // namespace engine
