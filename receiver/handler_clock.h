#pragma once
// The clocks request handling reads: Unix seconds for `lastSeen`, a steady clock for token expiry.
#include <chrono>
#include <cstdint>

namespace receiving {

class handlerClock {
public:
  virtual ~handlerClock() = default;
  virtual std::int64_t unixSeconds() = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// The system's clocks.
handlerClock& systemHandlerClock();

}  // namespace receiving
