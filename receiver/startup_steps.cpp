#include "receiver/startup_steps.h"

#include <exception>
#include <thread>

#include "models/manager.h"
#include "receiver/channel.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "receiver/state.h"
#include "receiver/transcriber.h"

namespace {

// The listener, once handed over: never destroyed, so the port stays claimed until the process
// ends whatever becomes of the task that serves it (a second start then wakes this instance).
tcpListener* heldListener = nullptr;

// Request handling's transcriber over the receiver's one model manager.
class managedModels final : public transcriber {
public:
  message transcribe(const message& request, const failReplyFn& failReply) override {
    return models.transcribe(request, failReply);
  }
  message capabilities(const std::string& app) override { return models.capabilities(app); }
};

managedModels managed;

}  // namespace

void wireCaptureTokens() { forgetTargets = &clearTargets; }

std::filesystem::path prepareDataFolder() {
  std::filesystem::path folder = dataFolder();
  createDataFolder(folder);
  pairingPath = folder / pairingFileName;
  return folder;
}

bool loadPairingKey() { return loadPairing(); }

void startModels(const std::filesystem::path& dataFolder, std::function<void()> notify) {
  models.init(dataFolder, std::move(notify));
  installTranscriber(&managed);
}

void startListening(std::unique_ptr<tcpListener> listener) {
  heldListener = listener.release();
  try {
    std::thread([listening = heldListener] { serve(*listening, keySource, handle); }).detach();
  } catch (const std::exception&) {
    // No thread (system_error) or no memory for the listener: connections wait in the backlog
    // unanswered; the port is held.
  }
}
