// typing-serve [PORT [SECONDS]]
// Serves the request channel on 127.0.0.1:PORT (0 picks a free port) under a fresh random key,
// handling every request with `handle`: requests type into whatever has the focus. Prints
// "port N" and "payload 127.0.0.1|base64 key" first; stops after SECONDS (default 120).
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/random.h"
#include "receiver/listener.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "tools/common/local_serve.h"

int main(int argc, char** argv) {
  using localServe::parseNumber;
  unsigned port = 0, seconds = localServe::defaultSeconds;
  if (argc > 3 || (argc > 1 && !parseNumber(argv[1], localServe::maxPort, port)) ||
      (argc > 2 && !parseNumber(argv[2], localServe::maxSeconds, seconds))) {
    std::fprintf(stderr, "usage: typing-serve [PORT [SECONDS]]\n");
    return 2;
  }
  std::unique_ptr<platform::tcpListener> listener = localServe::listenLocal(port, "typing-serve");
  if (!listener) return 1;
  // No local transcription: "audio" is refused, "status" says so.
  receiving::receiver r{{&models::noTranscription()}};
  r.gate.enter().installKey(receiving::newPairingKey());
  localServe::announce(*listener, r.keySource());
  {
    localServe::watchdog stop(*listener, std::chrono::seconds(seconds));
    receiving::serve(
        *listener, [&r] { return r.keySource(); },
        [&r](const protocol::keyBytes& key, const protocol::message& request) {
          return receiving::handle(r, key, protocol::parseRequest(request));
        });
  }
  return 0;
}
