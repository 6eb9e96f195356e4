/*
 * Puts malloc and free behind the global operator new and delete, and keeps a count of live bytes
 * and its highest value. The replaced forms of new share one path, which refuses a request above
 * the limit or one picked by the calling thread's armed failure, and otherwise adds the block to
 * the count; delete takes it off again. The counts and the limit belong to the whole process, an
 * armed failure to one thread.
 */
#include "allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> highest{0};
std::atomic<std::size_t> largestAllowed{0};  // 0: no limit
thread_local bool failureArmed = false;
thread_local std::size_t passesLeft = 0;                  // while armed: allocations still to succeed
thread_local std::atomic<bool>* failureStruck = nullptr;  // the armed failure's own flag

std::size_t usableSize(void* p) {
#ifdef _WIN32
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

// True for the one allocation an armed `allocationFailure` makes fail.
bool failsHere() {
  if (!failureArmed) return false;
  if (passesLeft > 0) {
    --passesLeft;
    return false;
  }
  // Disarmed before returning, so that just one allocation fails: with two passes, the third.
  failureArmed = false;
  failureStruck->store(true);
  return true;
}

void* allocate(std::size_t size) {
  const std::size_t limit = largestAllowed.load(std::memory_order_relaxed);
  // The limit is asked first, so a request it refuses does not use up one of the armed failure's
  // passes.
  if ((limit != 0 && size > limit) || failsHere()) return nullptr;
  // malloc(0) may return null, which would look like a failure.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  // Counts what the block really holds, which may exceed the request, because release can ask only
  // for that figure.
  const std::size_t now = live.fetch_add(usableSize(p), std::memory_order_relaxed) + usableSize(p);
  std::size_t seen = highest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop also ends once another thread has recorded a
  // higher mark.
  while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  // The size has to be read while the block is still allocated.
  live.fetch_sub(usableSize(p), std::memory_order_relaxed);
  std::free(p);
}

void* allocateOrThrow(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

allocationMeter::allocationMeter() { restart(); }
void allocationMeter::restart() {
  start = live.load();
  highest.store(start);
}
std::size_t allocationMeter::peak() const {
  const std::size_t top = highest.load();
  return top > start ? top - start : 0;
}

allocationLimit::allocationLimit(std::size_t bytes) { largestAllowed.store(bytes); }
allocationLimit::~allocationLimit() { largestAllowed.store(0); }

allocationFailure::allocationFailure(std::size_t passing) {
  passesLeft = passing;
  failureStruck = &hit;
  failureArmed = true;
}
allocationFailure::~allocationFailure() { failureArmed = false; }
bool allocationFailure::struck() const { return hit.load(); }

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
