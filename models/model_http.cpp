#include "models/model_http.h"

#include <curl/curl.h>

#include <exception>
#include <mutex>

#include "models/ascii_text.h"
#include "models/model_tls.h"

namespace models {

namespace {
constexpr const char* invalidRedirect = "invalid model redirect";
constexpr const char* headerTimeoutText = "timeout awaiting response headers";
constexpr const char* bodyTimeoutText = "model range body timed out";
constexpr const char* callbackWithoutMemory = "no memory for the model download";
constexpr long maxBuffer = 256 * 1024;
// A redirect is complete with its headers. Its body is read only so that the connection can be
// reused, and only for this long: a body that stalls is dropped with its connection.
constexpr auto redirectBodyWait = std::chrono::seconds(1);

bool followedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl wants its proxy scheme spelled out; a SOCKS5 proxy resolves the host name itself, so
// the name never leaks to the local resolver.
std::string curlProxy(const std::string& proxy) {
  if (lower(proxy.substr(0, 9)) == "socks5://") return "socks5h://" + proxy.substr(9);
  return proxy;
}

// The absolute URL a "Location" value names, resolved against the URL that answered with it;
// empty when it does not parse.
std::string resolvedLocation(const std::string& base, const std::string& location) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string result;
  char* text = nullptr;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
    result = text;
  curl_free(text);
  curl_url_cleanup(u);
  return result;
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

platform::error contextError(const context& ctx) {
  return platform::error::of(ctx.expired() ? "context deadline exceeded" : "context canceled");
}

// What one hop of a request collects while libcurl runs it.
struct hop {
  const context* ctx = nullptr;
  responseHandler* handler = nullptr;
  std::chrono::steady_clock::time_point headerDeadline;
  responseHead head;
  std::string location;
  bool inHeaders = false;
  bool headersDone = false;
  bool redirect = false;
  std::chrono::steady_clock::time_point redirectBodyEnd;
  bool redirectBodyCut = false;  // the redirect was followed without the rest of its body
  bool chunked = false;
  platform::error failure;  // set by a callback that aborted the transfer
  bool threw = false;       // a callback threw (no memory) and aborted the transfer
};

struct modelHttp::state {
  httpSettings settings;
  CURL* curl = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};

  // libcurl is C: no exception may cross it. A callback that throws aborts the transfer, which
  // fails once libcurl has returned.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user);
  static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static std::size_t readHeader(hop& h, const char* data, std::size_t size);
  static std::size_t readBody(hop& h, char* data, std::size_t size);
  static int checkProgress(hop& h);
  static bool headersEnded(hop& h);
  platform::error runHop(const context& ctx, const std::string& url, curl_slist* headers, responseHandler& handler,
                         hop& h);
};

std::size_t modelHttp::state::onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& h = *static_cast<hop*>(user);
  try {
    return readHeader(h, data, size * count);
  } catch (const std::exception&) {
    h.threw = true;
    return 0;
  }
}

std::size_t modelHttp::state::onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& h = *static_cast<hop*>(user);
  try {
    return readBody(h, data, size * count);
  } catch (const std::exception&) {
    h.threw = true;
    return CURL_WRITEFUNC_ERROR;
  }
}

int modelHttp::state::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& h = *static_cast<hop*>(user);
  try {
    return checkProgress(h);
  } catch (const std::exception&) {
    h.threw = true;
    return 1;
  }
}

std::size_t modelHttp::state::readHeader(hop& h, const char* data, std::size_t size) {
  std::string line(data, size);
  if (line.rfind("HTTP/", 0) == 0) {  // a new status line starts a new block of headers
    auto space = line.find(' ');
    h.head = {};
    h.head.status = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    h.location.clear();
    h.chunked = false;
    h.inHeaders = true;
    return size;
  }
  std::string text(trim(line));
  if (text.empty()) return headersEnded(h) ? size : 0;
  auto colon = text.find(':');
  if (colon == std::string::npos) return size;
  std::string name = lower(trim(std::string_view(text).substr(0, colon)));
  std::string value(trim(std::string_view(text).substr(colon + 1)));
  if (name == "content-range") h.head.contentRange = value;
  if (name == "location") h.location = value;
  if (name == "transfer-encoding" && lower(value).find("chunked") != std::string::npos) h.chunked = true;
  if (name == "content-length") {
    char* end = nullptr;
    long long n = std::strtoll(value.c_str(), &end, 10);
    if (end && *end == '\0' && !value.empty() && n >= 0) h.head.contentLength = n;
  }
  return size;
}

// The blank line after a block of headers; false aborts the transfer.
bool modelHttp::state::headersEnded(hop& h) {
  if (!h.inHeaders) return true;
  h.inHeaders = false;
  if (h.head.status >= 100 && h.head.status < 200) return true;  // an interim answer; more follows
  h.headersDone = true;
  if (followedRedirect(h.head.status) && !h.location.empty()) {
    h.redirect = true;
    h.redirectBodyEnd = std::chrono::steady_clock::now() + redirectBodyWait;
    return true;
  }
  if (h.chunked) h.head.contentLength.reset();
  h.failure = h.handler->head(h.head);
  return !h.failure;
}

std::size_t modelHttp::state::readBody(hop& h, char* data, std::size_t n) {
  if (h.redirect) return n;  // the body of a redirect is dropped
  std::size_t used = 0;
  h.failure = h.handler->body(data, n, used);
  // Stopping a body that ended where it should would cost the connection, so only a longer
  // one is cut off.
  if (h.failure || used < n) return CURL_WRITEFUNC_ERROR;
  return n;
}

int modelHttp::state::checkProgress(hop& h) {
  auto now = std::chrono::steady_clock::now();
  if (h.ctx->done()) {
    h.failure = contextError(*h.ctx);
    return 1;
  }
  if (h.redirect && now >= h.redirectBodyEnd) {
    h.redirectBodyCut = true;
    return 1;
  }
  if (!h.headersDone && now >= h.headerDeadline) {
    h.failure = platform::error::of(headerTimeoutText);
    return 1;
  }
  if (h.headersDone && h.handler->bodyDeadline && now >= *h.handler->bodyDeadline) {
    h.failure = platform::error::of(bodyTimeoutText);
    return 1;
  }
  return 0;
}

platform::error modelHttp::state::runHop(const context& ctx, const std::string& url, curl_slist* headers,
                                         responseHandler& handler, hop& h) {
  h.ctx = &ctx;
  h.handler = &handler;
  h.headerDeadline = std::chrono::steady_clock::now() + settings.headerTimeout;
  std::string proxy = settings.transport.proxy ? settings.transport.proxy(url) : std::string();
  proxy = curlProxy(proxy);
  errorText[0] = '\0';
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());  // "" is direct, environment ignored
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");           // bypass is decided by the selection
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &h);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &h);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &h);
  auto connectTimeout = static_cast<long>(settings.headerTimeout.count());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeout > 0 ? connectTimeout : 1L);
  CURLcode code = curl_easy_perform(curl);
  if (h.threw) return platform::error::of(callbackWithoutMemory);
  if (h.failure) return h.failure;
  if (h.redirectBodyCut) return platform::error::ok();
  if (code == CURLE_WRITE_ERROR && handler.finished()) return platform::error::ok();
  if (code != CURLE_OK) {
    std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
    return platform::error::of("Get \"" + url + "\": " + detail);
  }
  return platform::error::ok();
}

modelHttp::modelHttp(const httpSettings& settings) : s(std::make_unique<state>()) {
  initCurlOnce();
  s->settings = settings;
  s->curl = curl_easy_init();
  CURL* c = s->curl;
  if (!c) return;
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s->errorText);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, maxBuffer);
  for (const auto& tls : downloadTlsOptions()) curl_easy_setopt(c, tls.option, tls.value);
  if (!settings.trustAnchors.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.trustAnchors.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &state::onHeader);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &state::onBody);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &state::onProgress);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

modelHttp::~modelHttp() {
  if (s->curl) curl_easy_cleanup(s->curl);  // closes this handle's cached connections
}

platform::error modelHttp::get(const context& ctx, const std::string& url, const std::string& range,
                               responseHandler& handler) {
  if (!s->curl) return platform::error::of("Get \"" + url + "\": cannot create an HTTP client");
  curl_slist* headers = nullptr;
  std::string rangeHeader = "Range: " + range;
  if (!range.empty()) headers = curl_slist_append(headers, rangeHeader.c_str());
  std::string current = url;
  platform::error result;
  for (int requests = 1;; ++requests) {
    hop h;
    result = s->runHop(ctx, current, headers, handler, h);
    if (result || !h.redirect) break;
    // Resolved here rather than asked of libcurl, which forgets it when the body was cut off.
    std::string next = resolvedLocation(current, h.location);
    auto parts = parseUrl(next);
    if (requests > s->settings.maxRedirects || !parts || parts->scheme != "https") {
      result = platform::error::of(invalidRedirect);
      break;
    }
    current = next;
  }
  curl_easy_setopt(s->curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  return result;
}

}  // namespace models
