/*
 * Splits a large buffer into one part per thread and writes a zero into each page, the caller
 * taking part 0. Raising `round` publishes the range; helpers poll it, write their parts and raise
 * `finished`, which `touch` awaits. They share one range, so calls to `touch` must not overlap.
 */
#include "engine/page_toucher.h"

#include <algorithm>
#include <cstdint>

namespace engine {

namespace {

constexpr std::size_t pageBytes = 4096;  // the smallest page of every system the engine runs on

// One write per page from `from` up to `to`: the first byte, then every page boundary.
void touchRange(char* from, char* to) {
  volatile char* next = from;
  while (next < to) {
    *next = 0;
    const auto address = reinterpret_cast<std::uintptr_t>(next);
    // From address 4100 this steps 4092 bytes, to 8192.
    next += pageBytes - address % pageBytes;
  }
}

}  // namespace

pageToucher::pageToucher(int threads) {
  for (int part = 1; part < threads; ++part) helpers.emplace_back(&pageToucher::help, this, part);
}

pageToucher::~pageToucher() {
  stopping.store(true, std::memory_order_release);
  for (std::thread& helper : helpers) helper.join();
}

char* pageToucher::partBegin(int part) const {
  // Rounded up so that the parts cover everything: 10 bytes among 4 threads give shares of 3, 3, 3
  // and 1.
  const std::size_t share = (size + helpers.size()) / (helpers.size() + 1);
  return begin + std::min(size, part * share);
}

char* pageToucher::partEnd(int part) const {
  return part == static_cast<int>(helpers.size()) ? begin + size : partBegin(part + 1);
}

void pageToucher::touch(void* range, std::size_t bytes) {
  if (bytes < minimumBytes || helpers.empty()) return;
  begin = static_cast<char*>(range);
  size = bytes;
  finished.store(0, std::memory_order_relaxed);
  // The release makes the range and the reset `finished` visible to helpers that see the new
  // round, so those stores come first.
  round.fetch_add(1, std::memory_order_release);
  touchRange(partBegin(0), partEnd(0));
  while (finished.load(std::memory_order_acquire) < static_cast<int>(helpers.size())) std::this_thread::yield();
}

void pageToucher::help(int part) {
  unsigned done = 0;
  while (!stopping.load(std::memory_order_acquire)) {
    const unsigned current = round.load(std::memory_order_acquire);
    if (current == done) {
      std::this_thread::yield();
      continue;
    }
    done = current;
    touchRange(partBegin(part), partEnd(part));
    finished.fetch_add(1, std::memory_order_release);
  }
}

}  // namespace engine
