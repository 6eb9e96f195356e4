#pragma once
// One HTTPS GET of the model download over libcurl, with the download's own rules: the proxy is
// chosen for every hop, redirects are followed by hand (a bounded number, "https" only), the
// response headers must arrive in time and the caller may bound the body after them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/context.h"
#include "models/proxy.h"
#include "platform/error.h"

namespace models {

// The final response's status line and the headers the download looks at.
struct responseHead {
  long status = 0;
  std::string contentRange;
  std::optional<std::int64_t> contentLength;  // none when the length is not declared
};

// Receives one response. Returning an error aborts the request with that error.
class responseHandler {
public:
  virtual ~responseHandler() = default;
  // Once, when the final response's headers are in. May set `bodyDeadline`.
  virtual platform::error head(const responseHead& head) = 0;
  // Takes what it needs of `data`; `used` says how much that was.
  virtual platform::error body(const char* data, std::size_t size, std::size_t& used) = 0;
  // True once the handler wants nothing more; a body longer than that is cut off.
  virtual bool finished() const = 0;

  std::optional<std::chrono::steady_clock::time_point> bodyDeadline;
};

struct httpSettings {
  modelTransport transport;
  std::chrono::milliseconds headerTimeout{30'000};
  int maxRedirects = 6;
  std::string trustAnchors;  // tests only: a CA file trusted in place of the system's store
};

// A connection cache of its own: one per thread, reused for every request of that thread and
// closed with it.
class modelHttp {
public:
  explicit modelHttp(const httpSettings& settings);
  ~modelHttp();
  modelHttp(const modelHttp&) = delete;
  modelHttp& operator=(const modelHttp&) = delete;

  // GET `url` with an optional "Range" header value; `ctx` aborts the request when it ends.
  platform::error get(const context& ctx, const std::string& url, const std::string& range, responseHandler& handler);

private:
  struct state;
  std::unique_ptr<state> s;
};

// The error of a context that has ended.
platform::error contextError(const context& ctx);

}  // namespace models
