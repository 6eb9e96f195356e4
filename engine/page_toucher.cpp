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
    next += pageBytes - address % pageBytes;
  }
}

}  // namespace

pageToucher::pageToucher(int threads) {
  for (int part = 1; part < threads; ++part) helpers.emplace_back(&pageToucher::help, this, part);
}

pageToucher::~pageToucher() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  changed.notify_all();
  for (std::thread& helper : helpers) helper.join();
}

char* pageToucher::partBegin(int part) const {
  const std::size_t share = (size + helpers.size()) / (helpers.size() + 1);
  return begin + std::min(size, part * share);
}

char* pageToucher::partEnd(int part) const {
  return part == static_cast<int>(helpers.size()) ? begin + size : partBegin(part + 1);
}

void pageToucher::touch(void* range, std::size_t bytes) {
  if (bytes < minimumBytes || helpers.empty()) return;
  {
    const std::lock_guard<std::mutex> guard(lock);
    begin = static_cast<char*>(range);
    size = bytes;
    finished = 0;
    ++round;
  }
  changed.notify_all();
  touchRange(partBegin(0), partEnd(0));
  std::unique_lock<std::mutex> guard(lock);
  changed.wait(guard, [&] { return finished == static_cast<int>(helpers.size()); });
}

void pageToucher::help(int part) {
  unsigned done = 0;
  std::unique_lock<std::mutex> guard(lock);
  while (true) {
    changed.wait(guard, [&] { return stopping || round != done; });
    if (stopping) return;
    done = round;
    char* const from = partBegin(part);
    char* const to = partEnd(part);
    guard.unlock();
    touchRange(from, to);
    guard.lock();
    if (++finished == static_cast<int>(helpers.size())) changed.notify_all();
  }
}

}  // namespace engine
