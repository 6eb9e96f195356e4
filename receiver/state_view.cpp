#include "receiver/state_view.h"

#include <mutex>

#include "platform/files.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"

namespace receiving {

// The UI thread is the pause flag's only writer, so its own read needs no lock.
bool stateView::inputPaused() { return r.paused; }

void stateView::toggleInputPause() {
  std::lock_guard<std::mutex> lock(r.stateLock);
  r.paused = !r.paused;
  r.targets.clear();
  r.lastSeen.store(0);
}

bool stateView::revokeAllPairings() {
  std::lock_guard<std::mutex> lock(r.stateLock);
  if (!rotate(r)) return false;
  r.lastSeen.store(0);
  return true;
}

std::string stateView::currentAddress() {
  return r.addressIndex < r.addresses.size() ? r.addresses[r.addressIndex] : std::string();
}

void stateView::refreshAddresses() { refresh(r); }

std::string stateView::currentPayload() { return pairingPayload(r); }

ui::connectionChange stateView::checkPhoneConnection(std::optional<models::modelState> shownModelState) {
  return checkConnection(r, shownModelState);
}

ui::modelSnapshot stateView::readModel() {
  auto status = r.models.status();
  return {r.models.currentModel(), status.state, status.percent};
}

void stateView::attachDictation(dictation& d, const std::filesystem::path& settingsFile) {
  dictating = &d;
  dictationFile = settingsFile;
  std::string stored;
  if (!platform::readFile(settingsFile, stored)) d.configure(ui::parseDictationSettings(stored));
}

ui::dictationSettings stateView::dictationChoice() {
  return dictating ? dictating->settings() : ui::receiverView::dictationChoice();
}

// Written beside and moved over the old file, so it is never left half-written.
bool stateView::chooseDictation(const ui::dictationSettings& chosen) {
  if (!dictating) return false;
  dictating->configure(chosen);
  std::filesystem::path written = dictationFile;
  written += ".new";
  return !platform::writeFile(written, ui::formatDictationSettings(chosen)) &&
         !platform::replaceFile(written, dictationFile);
}

void stateView::dictationKey(bool down) {
  if (!dictating) return;
  if (down) dictating->keyDown();
  else dictating->keyUp();
}

void stateView::dictationEnded(int why) {
  if (dictating) dictating->recordingEnded(static_cast<recordingEnd>(why));
}

}  // namespace receiving
