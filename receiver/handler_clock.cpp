/*
 * Backs `handlerClock` with the standard library's system and steady clocks, through one shared
 * object that is created on first use and lasts until the program ends.
 */
#include "receiver/handler_clock.h"

namespace receiving {

namespace {

class systemClock final : public handlerClock {
public:
  std::int64_t unixSeconds() override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

handlerClock& systemHandlerClock() {
  static systemClock clock;
  return clock;
}

}  // namespace receiving
