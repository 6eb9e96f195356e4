#include "receiver/state_view.h"

#include "platform/files.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"

namespace receiving {

bool stateView::inputPaused() { return r.gate.paused(); }

// Under the gate's lock, so that no request admitted before the change stamps `lastSeen` after.
void stateView::togglePause() {
  requestGate::pass held = r.gate.enter();
  held.togglePause();
  r.lastSeen.store(0);
}

bool stateView::revokePairings() {
  if (!rotate(r)) return false;
  r.lastSeen.store(0);
  return true;
}

std::string stateView::currentAddress() {
  // An empty list or an index past its end gives an empty string.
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
