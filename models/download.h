#pragma once
// Parallel ranged download of one model file into a partial file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "models/context.h"
#include "platform/error.h"

// Where progress goes: the model manager, which runs `step` under its own lock and stores the
// percent that `step` returns as the "downloading" state.
class downloadSink {
public:
  virtual ~downloadSink() = default;
  virtual void progress(const std::function<int()>& step) = 0;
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
error fetch(downloadSink& sink, const context& installDeadline, const std::string& url,
            const std::filesystem::path& partial, std::int64_t size, bool direct,
            const downloadLimits& limits = {});
