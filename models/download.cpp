#include "models/download.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "models/model_http.h"
#include "models/proxy.h"
#include "platform/file_access.h"

namespace models {

namespace {
constexpr const char* unexpectedLength = "unexpected model length";
constexpr const char* shortBody = "unexpected EOF in model range";
constexpr const char* cannotStartWorker = "cannot start a download worker";
constexpr const char* workerWithoutMemory = "no memory in a download worker";

platform::error unexpectedRange(long status) {
  char text[64];
  std::snprintf(text, sizeof text, "unexpected model range (HTTP %ld)", status);
  return platform::error::of(text);
}

std::string rangeText(const char* format, std::int64_t a, std::int64_t b, std::int64_t c = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<long long>(a), static_cast<long long>(b),
                static_cast<long long>(c));
  return text;
}

// What every range of one download shares. `received` is guarded by the sink's lock: it is only
// touched inside `sink.progress`.
struct download {
  downloadSink& sink;
  context ctx;  // the fetch context: its end aborts every request
  std::string url;
  platform::fileWriter& file;
  std::int64_t size;
  const downloadLimits& limits;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
  std::int64_t received = 0;
  // Bytes [0, firstWritten) are in the file once the first range is done: more than the first
  // range when a whole-file answer to it was cut off. Set before the workers start.
  std::int64_t firstWritten = 0;
};

// One range's state across its attempts. `position` is guarded by the sink's lock like
// `received`; only the range's own thread touches it.
struct rangeProgress {
  std::int64_t start;
  std::int64_t position;
};

// Receives one attempt's response and writes it into the file in whole pieces.
class rangeWriter final : public responseHandler {
public:
  rangeWriter(download& d, rangeProgress& range, std::int64_t from, std::int64_t end)
      : d(d), range(range), from(from), end(end) {
    piece.reserve(d.limits.pieceSize);
  }

  platform::error head(const responseHead& h) override {
    if (range.start != 0 || h.status != 200) {
      if (h.status != 206 || h.contentRange != rangeText("bytes %lld-%lld/%lld", from, end - 1, d.size))
        return unexpectedRange(h.status);
      bodyDeadline = std::chrono::steady_clock::now() + d.limits.rangeBodyTimeout;
    } else {  // the first request answered with the whole file
      from = 0;
      end = d.size;
    }
    if (h.contentLength && *h.contentLength != end - from) return platform::error::of(unexpectedLength);
    return platform::error::ok();
  }

  platform::error body(const char* data, std::size_t size, std::size_t& used) override {
    used = 0;
    while (size > 0 && from < end) {
      std::size_t want = pieceLength() - piece.size();
      std::size_t take = std::min(want, size);
      piece.insert(piece.end(), data, data + take);
      data += take;
      size -= take;
      used += take;
      if (piece.size() == pieceLength())
        if (auto e = writePiece()) return e;
    }
    return platform::error::ok();
  }

  bool finished() const override { return from >= end; }
  std::int64_t reached() const { return end; }

private:
  std::size_t pieceLength() const {
    return static_cast<std::size_t>(std::min<std::int64_t>(end - from, d.limits.pieceSize));
  }

  platform::error writePiece() {
    if (auto e = d.file.writeAt(from, piece.data(), piece.size())) return e;
    auto length = static_cast<std::int64_t>(piece.size());
    piece.clear();
    d.sink.progress([&] {
      from += length;
      if (from > range.position) {
        d.received += from - range.position;
        range.position = from;
      }
      return static_cast<int>(d.received * 100 / d.size);
    });
    return platform::error::ok();
  }

  download& d;
  rangeProgress& range;
  std::int64_t from;
  std::int64_t end;
  std::vector<char> piece;
};

// One attempt at a range; on success `end` is where the written part of the file ends.
platform::error attemptRange(download& d, modelHttp& http, rangeProgress& range, std::int64_t& end) {
  context attempt = d.ctx.withCancel();
  end = std::min(range.start + d.limits.rangeSize, d.size);
  std::int64_t from = range.start;
  std::string rangeHeader;
  if (d.size > d.limits.rangeSize) {
    from = range.position < end ? range.position : range.start;
    rangeHeader = rangeText("bytes=%lld-%lld", from, end - 1);
  }
  rangeWriter writer(d, range, from, end);
  auto e = http.get(attempt, d.url, rangeHeader, writer);
  attempt.cancel();
  if (e) return e;
  if (!writer.finished()) return platform::error::of(shortBody);
  end = writer.reached();
  return platform::error::ok();
}

// Up to `attempts` attempts at one range, resumed from where the last one stopped. A failed
// attempt that still wrote the whole range (a cut-off whole-file answer to the first request
// goes past it) ends it: its bytes are not asked for again.
platform::error fetchRange(download& d, modelHttp& http, rangeProgress& range, std::int64_t& end) {
  auto wait = d.limits.firstRetryWait;
  for (int attempt = 0;; ++attempt) {
    auto e = attemptRange(d, http, range, end);
    if (!e || range.position >= end) return platform::error::ok();
    if (attempt + 1 >= d.limits.attempts || d.ctx.done()) return e;
    if (d.ctx.waitFor(wait)) return contextError(d.ctx);
    wait *= 2;
  }
}

// Worker j's ranges: every `workers`-th range after the first one.
platform::error runWorker(download& d, modelHttp& http, std::int64_t firstStart, workerShare& share) {
  std::int64_t stride = d.limits.rangeSize * d.limits.workers;
  for (std::int64_t start = firstStart; start < d.size; start += stride) {
    std::int64_t end = std::min(start + d.limits.rangeSize, d.size);
    // What a cut-off whole-file answer already wrote is neither fetched nor counted again.
    rangeProgress range{start, std::clamp(d.firstWritten, start, end)};
    if (range.position == end) continue;
    std::int64_t from = range.position;
    if (auto e = fetchRange(d, http, range, end)) return e;
    share.ranges += 1;
    share.bytes += range.position - from;
  }
  return platform::error::ok();
}

// Runs `work` as `share`'s worker and tells the sink how it went.
platform::error timedShare(download& d, workerShare share, const std::function<platform::error(workerShare&)>& work) {
  share.began = std::chrono::steady_clock::now() - d.began;
  platform::error e = work(share);
  share.ended = std::chrono::steady_clock::now() - d.began;
  d.sink.shareDone(share);
  return e;
}

// Collects the workers' reports; the first failure cancels the download. Nothing here allocates,
// so that a report always arrives while workers run.
class reports {
public:
  explicit reports(const context& ctx) : ctx(ctx) {}

  void add(platform::error e) {
    std::lock_guard hold(lock);
    if (e && !failedFirst()) {
      first = std::move(e);
      ctx.cancel();
    }
    ++count;
    arrived.notify_all();
  }

  // A worker that could not start, or that ran out of memory: a failure whose error value would
  // need memory, so only its static text is kept.
  void addWithoutValue(const char* failure) {
    std::lock_guard hold(lock);
    if (!failedFirst()) {
      firstWithoutValue = failure;
      ctx.cancel();
    }
    ++count;
    arrived.notify_all();
  }

  // Waits for `expected` reports; the first failure, once the workers are joined.
  void waitAll(int expected) {
    std::unique_lock hold(lock);
    arrived.wait(hold, [&] { return count == expected; });
  }
  platform::error firstFailure() {
    if (firstWithoutValue) return platform::error::of(firstWithoutValue);
    return std::move(first);
  }

private:
  bool failedFirst() const { return first || firstWithoutValue; }

  context ctx;
  std::mutex lock;
  std::condition_variable arrived;
  int count = 0;
  platform::error first;
  const char* firstWithoutValue = nullptr;
};

// Every worker reports exactly once, whatever it meets: an exception that left a worker's thread
// would end the process, and a missing report would keep the download waiting for ever.
void runShare(download& d, reports& collected, modelHttp& http, std::int64_t firstStart, int worker) {
  try {
    collected.add(timedShare(d, {worker}, [&](workerShare& share) { return runWorker(d, http, firstStart, share); }));
  } catch (const std::exception&) {
    collected.addWithoutValue(workerWithoutMemory);
  }
}

platform::error runWorkers(download& d, std::vector<std::unique_ptr<modelHttp>>& clients, std::int64_t firstEnd) {
  reports collected(d.ctx);
  // Whole before any worker starts: no joinable thread is ever destroyed by an exception.
  std::vector<std::thread> workers(static_cast<std::size_t>(d.limits.workers));
  for (int j = 0; j < d.limits.workers; ++j) {
    try {
      workers[j] = std::thread([&, j] { runShare(d, collected, *clients[j], firstEnd + j * d.limits.rangeSize, j); });
    } catch (const std::exception&) {  // no thread or no memory for one: the download fails
      collected.addWithoutValue(cannotStartWorker);
    }
  }
  collected.waitAll(d.limits.workers);
  for (auto& w : workers)
    if (w.joinable()) w.join();
  return collected.firstFailure();
}
}  // namespace

platform::error fetch(downloadSink& sink, const context& installDeadline, const std::string& url,
                      const std::filesystem::path& partial, std::int64_t size, bool direct,
                      const downloadLimits& limits) {
  context fetchContext = installDeadline.withCancel();
  httpSettings settings;
  if (!direct) {
    settings.transport = defaultModelTransport();
    configureModelTransport(settings.transport);
  }
  settings.headerTimeout = limits.headerTimeout;
  settings.maxRedirects = limits.maxRedirects;
  settings.trustAnchors = limits.trustAnchors;

  platform::error failure;
  auto file = platform::createForWriting(partial, failure);
  if (!file) return failure;

  std::vector<std::unique_ptr<modelHttp>> clients;
  for (int j = 0; j < std::max(limits.workers, 1); ++j) clients.push_back(std::make_unique<modelHttp>(settings));

  download d{sink, fetchContext, url, *file, size, limits};
  std::int64_t firstEnd = 0;
  rangeProgress first{0, 0};
  platform::error e = timedShare(d, {-1}, [&](workerShare& share) {
    platform::error failed = fetchRange(d, *clients[0], first, firstEnd);
    share.ranges = failed ? 0 : 1;
    share.bytes = first.position;
    return failed;
  });
  d.firstWritten = first.position;
  if (!e) e = runWorkers(d, clients, firstEnd);
  fetchContext.cancel();
  auto closed = file->close();
  return e ? e : closed;
}

}  // namespace models
