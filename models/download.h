#pragma once
// Parallel ranged download of one model file into a partial file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "models/context.h"
#include "platform/error.h"

namespace models {

// How one worker's share of a download went, so that the time of the whole can be explained.
struct workerShare {
  int worker = 0;                                        // 0 to workers − 1; -1 for the first range, fetched alone
  int ranges = 0;                                        // ranges it completed
  std::int64_t bytes = 0;                                // bytes of the file it wrote first (none are counted twice)
  std::chrono::steady_clock::duration began{}, ended{};  // since the download started
};

// Where progress goes: the model manager, which runs `step` under its own lock and stores the
// percent that `step` returns as the `downloading` state.
class downloadSink {
public:
  virtual ~downloadSink() = default;
  virtual void progress(const std::function<int()>& step) = 0;
  // Once for the first range and once for each worker when it stops, on that worker's thread
  // and under no lock. Benchmarks print it; the manager has no use for it.
  virtual void shareDone(const workerShare&) {}
};

// The download's limits; the product uses these values, tests may shorten them.
struct downloadLimits {
  std::int64_t rangeSize = 4'000'000;
  int workers = 6;
  std::size_t pieceSize = 262'144;
  int attempts = 5;
  std::chrono::milliseconds firstRetryWait{1000};  // doubled for each further attempt
  std::chrono::milliseconds headerTimeout{30'000};
  std::chrono::milliseconds rangeBodyTimeout{90'000};
  int maxRedirects = 6;
  std::string trustAnchors;  // tests only: a CA file trusted in place of the system's store
};

// Downloads `url` into `partial` (created and truncated); `size` is the catalog size. The first
// range is fetched on the calling thread, the rest by the workers; the first error cancels every
// other request. `direct` sends every request without any proxy.
platform::error fetch(downloadSink& sink, const context& installDeadline, const std::string& url,
                      const std::filesystem::path& partial, std::int64_t size, bool direct,
                      const downloadLimits& limits = {});

}  // namespace models
