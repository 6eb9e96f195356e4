// transcription-probe DATA_FOLDER URL [ENTRY]
// Starts the model manager the way the receiver does (test catalog, embedded engine builds) on
// DATA_FOLDER, installs catalog entry ENTRY (from 0; default the first) from URL, and once it is
// ready serves the request channel on 127.0.0.1 (a free port) under a fresh key with the
// receiver's request handler.
// Prints "model STATE PERCENT" on every model change, then "port N" and "payload ...". Reads
// commands from standard input, one a line: "pause", "resume", "quit" (end of input quits too).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "models/manager.h"
#include "platform/random.h"
#include "platform/utf16.h"
#include "receiver/listener.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "receiver/receiver.h"
#include "receiver/startup_steps.h"

namespace {
using namespace std::chrono_literals;

constexpr auto installLimit = 15min;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The state as the "model" lines print it.
const char* stateText(models::modelState state) {
  switch (state) {
    case models::modelState::absent: return "absent";
    case models::modelState::downloading: return "downloading";
    case models::modelState::checking: return "checking";
    case models::modelState::ready: return "ready";
    case models::modelState::failed: return "failed";
    case models::modelState::busy: return "busy";
  }
  return "";
}

bool waitForInstall(models::modelManager& models) {
  auto end = std::chrono::steady_clock::now() + installLimit;
  while (std::chrono::steady_clock::now() < end) {
    auto state = models.status().state;
    if (state == models::modelState::ready) return true;
    if (state == models::modelState::failed || state == models::modelState::absent) return false;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void setPaused(receiving::receiver& r, bool value) {
  receiving::requestGate::pass held = r.gate.enter();
  if (held.paused() != value) held.togglePause();
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::size_t entry = argc == 4 ? std::wcstoul(argv[3], nullptr, 10) : 0;
  if ((argc != 3 && argc != 4) || entry >= models::catalog().size()) {
    std::fprintf(stderr, "usage: transcription-probe DATA_FOLDER URL [ENTRY]\n");
    return 2;
  }
  receiving::receiver r;
  models::modelManager& models = r.models;
  std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  // The change callback runs under the manager's lock: it reads the state it announces.
  receiving::startModels(r, folder, [&models] {
    auto s = models.notifiedStatus();
    say(std::string("model ") + stateText(s.state) + " " + std::to_string(s.percent));
  });
  models.install(models::catalog()[entry], models::downloadFrom{platform::narrow(argv[2])});
  if (!waitForInstall(models)) {
    say("install failed: " + std::string(models::failureName(models.failureReason())));
    models.close();
    return 1;
  }

  std::string why;
  auto listener = platform::listenTcp({{127, 0, 0, 1}, 0}, &why);
  if (!listener) {
    say("cannot listen: " + why);
    models.close();
    return 1;
  }
  r.gate.enter().installKey(receiving::newPairingKey());
  say("port " + std::to_string(listener->port()));
  say("payload " + receiving::pairingPayload("127.0.0.1", r.keySource()));
  std::thread server([&] {
    receiving::serve(
        *listener, [&r] { return r.keySource(); },
        [&r](const protocol::keyBytes& key, const protocol::message& request) {
          return receiving::handle(r, key, protocol::parseRequest(request));
        });
  });

  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "pause") setPaused(r, true);
    else if (line == "resume") setPaused(r, false);
    else if (line == "quit") break;
    else continue;
    say("done " + line);
  }
  listener->close();
  server.join();
  models.close();
  say("closed");
  return 0;
}
