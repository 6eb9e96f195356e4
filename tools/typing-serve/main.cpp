// typing-serve [PORT [SECONDS]]
// Serves the request channel on 127.0.0.1:PORT (0 picks a free port) under a fresh random key,
// handling every request with `handle`: requests type into whatever has the focus. Prints
// "port N" and "payload 127.0.0.1|base64 key" first; stops after SECONDS (default 120).
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/random.h"
#include "receiver/channel.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"

namespace {

constexpr unsigned defaultSeconds = 120;

bool parseNumber(const char* text, unsigned limit, unsigned& out) {
  std::string_view view(text);
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), out);
  return ec == std::errc() && end == view.data() + view.size() && out <= limit;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned port = 0, seconds = defaultSeconds;
  if (argc > 3 || (argc > 1 && !parseNumber(argv[1], 65535, port)) ||
      (argc > 2 && !parseNumber(argv[2], 86'400, seconds))) {
    std::fprintf(stderr, "usage: typing-serve [PORT [SECONDS]]\n");
    return 2;
  }
  std::string why;
  std::unique_ptr<tcpListener> listener = listenTcp({{127, 0, 0, 1}, std::uint16_t(port)}, &why);
  if (!listener) {
    std::fprintf(stderr, "typing-serve: cannot listen: %s\n", why.c_str());
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(stateLock);
    pairingKey = randomBytes(pairingKeySize);
  }
  std::printf("port %u\npayload %s\n", unsigned(listener->port()), pairingPayload("127.0.0.1", keySource()).c_str());
  std::fflush(stdout);

  std::mutex mutex;
  std::condition_variable cv;
  bool ended = false;
  std::thread stopper([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return ended; })) listener->close();
  });
  serve(*listener, keySource, handle);
  {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  }
  cv.notify_all();
  stopper.join();
  return 0;
}
