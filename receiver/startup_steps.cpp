#include "receiver/startup_steps.h"

#include <exception>
#include <thread>

#include "receiver/listener.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"

namespace receiving {

std::filesystem::path prepareDataFolder(receiver& r) {
  std::filesystem::path folder = dataFolder();
  createDataFolder(folder);
  r.pairingPath = folder / pairingFileName;
  return folder;
}

bool loadPairingKey(receiver& r) { return loadPairing(r); }

void startModels(receiver& r, const std::filesystem::path& dataFolder, std::function<void()> notify) {
  r.models.init(dataFolder, std::move(notify));
}

void startListening(receiver& r, std::unique_ptr<platform::tcpListener> listener) {
  // Held by the receiver, which lives until the process ends: a second start then wakes this
  // instance whatever becomes of the task.
  r.listener = std::move(listener);
  platform::tcpListener* held = r.listener.get();
  try {
    std::thread([held, &r] {
      serve(
          *held, [&r] { return r.keySource(); },
          [&r](const protocol::keyBytes& key, const protocol::message& request) {
            return handle(r, key, protocol::parseRequest(request));
          });
    }).detach();
  } catch (const std::exception&) {
    // No thread (system_error) or no memory for the listener: connections wait in the backlog
    // unanswered; the port is held.
  }
}

}  // namespace receiving
