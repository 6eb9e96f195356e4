// The window's view of the receiver, over the request handler's state, the pairing key, the
// address list and the model manager.
#include "ui/receiver_view.h"

#include <mutex>

#include "models/manager.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "receiver/state.h"

namespace {

// The connection check's window side, noting what the window must do.
class noted final : public connectionWindow {
public:
  explicit noted(std::string modelState) : modelState(std::move(modelState)) {}
  std::string shownModelState() const override { return modelState; }
  void hidePairing() override { change = connectionChange::connected; }
  void syncControls() override { change = connectionChange::disconnected; }
  connectionChange change = connectionChange::none;

private:
  std::string modelState;
};

}  // namespace

// The UI thread is the pause flag's only writer, so its own read needs no lock.
bool inputPaused() { return paused; }

void toggleInputPause() {
  std::lock_guard<std::mutex> lock(stateLock);
  paused = !paused;
  clearTargets();
  lastSeen.store(0);
}

bool revokeAllPairings() {
  std::lock_guard<std::mutex> lock(stateLock);
  if (!rotate()) return false;
  lastSeen.store(0);
  return true;
}

bool phoneIsConnected() { return phoneConnected; }
void clearPhoneConnected() { phoneConnected = false; }

std::size_t addressCount() { return addresses.size(); }
std::size_t currentAddressIndex() { return addressIndex; }
void selectAddress(std::size_t index) { addressIndex = index; }
void refreshAddresses() { refresh(); }

std::string currentAddress() { return addressIndex < addresses.size() ? addresses[addressIndex] : std::string(); }

std::string currentPayload() { return pairingPayload(); }

connectionChange checkPhoneConnection(const std::string& shownModelState) {
  noted window(shownModelState);
  checkConnection(window);
  return window.change;
}

modelSnapshot readModel() {
  auto status = models.status();
  return {models.currentModel(), status.state, status.percent};
}

std::string readFailureReason() { return models.failureReason(); }
std::string liveModelState() { return models.status().state; }
bool modelInstalled(const modelSource& entry) { return models.installed(entry); }

void installModel(const modelSource& entry, const std::string& url, const std::filesystem::path& localFile,
                  bool direct) {
  models.install(entry, url, localFile, direct);
}

void cancelModelWork() { models.cancel(); }
error removeModel() { return models.remove(); }
void closeModels() { models.close(); }
