#pragma once
// The window's view of one receiver: its request handling state, pairing key, address list and
// model manager, which must outlive the view.
#include <filesystem>

#include "receiver/dictation.h"
#include "receiver/receiver.h"
#include "ui/receiver_view.h"

namespace receiving {

class stateView final : public ui::receiverView {
public:
  // In `r(r)` the outer name is the member and the inner one the parameter.
  explicit stateView(receiver& r) : r(r) {}

  bool inputPaused() override;
  void togglePause() override;
  bool revokePairings() override;
  bool phoneIsConnected() override { return r.phoneConnected; }
  void clearPhoneConnected() override { r.phoneConnected = false; }
  std::size_t addressCount() override { return r.addresses.size(); }
  std::size_t currentAddressIndex() override { return r.addressIndex; }
  void selectAddress(std::size_t index) override { r.addressIndex = index; }
  std::string currentAddress() override;
  void refreshAddresses() override;
  std::string currentPayload() override;
  ui::connectionChange checkPhoneConnection(std::optional<models::modelState> shownModelState) override;
  ui::modelSnapshot readModel() override;
  models::modelFailure readFailureReason() override { return r.models.failureReason(); }
  models::modelState liveModelState() override { return r.models.status().state; }
  bool modelInstalled(const models::modelSource& entry) override { return r.models.installed(entry); }
  void installModel(const models::modelSource& entry, const models::installRequest& how) override {
    r.models.install(entry, how);
  }
  void cancelModelWork() override { r.models.cancel(); }
  platform::error removeModel() override { return r.models.remove(); }
  void closeModels() override { r.models.close(); }

  // Hands the window the microphone dictation `d`, which must outlive the view, with its
  // settings read from `settingsFile` (defaults where it is missing or unreadable).
  void attachDictation(dictation& d, const std::filesystem::path& settingsFile);
  ui::dictationSettings dictationChoice() override;
  bool chooseDictation(const ui::dictationSettings& chosen) override;
  bool microphonePresent() override { return dictating && dictating->microphonePresent(); }
  bool dictationRecording() override { return dictating && dictating->recording(); }
  std::string dictationNotice() override { return dictating ? dictating->notice() : std::string(); }
  void dictationKey(bool down) override;
  void dictationEnded(int why) override;
  void dictationKeyTaken(bool taken) override {
    if (dictating && taken) dictating->keyTaken();
    if (dictating && !taken) dictating->keyClaimed();
  }

private:
  receiver& r;
  dictation* dictating = nullptr;
  std::filesystem::path dictationFile;
};

}  // namespace receiving
