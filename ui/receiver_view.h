#pragma once
// What the window, painter and tray show of the receiver and the commands they may run on it:
// the pause flag, the pairing key and payload, the address choice, the connection state and the
// model manager. Start-up makes one over the receiver and hands it to the window. UI thread
// only; the changes that request tasks must see whole are made under the receiver's state lock.
#include <cstddef>
#include <filesystem>
#include <string>

#include "models/install_request.h"
#include "models/model_state.h"
#include "platform/error.h"
#include "ui/dictation_settings.h"
#include "ui/model_feed.h"

namespace ui {

// What the once-a-second connection check changed: a phone now counts as connected (the pairing
// code goes) or no longer does (the controls are refreshed).
enum class connectionChange { none, connected, disconnected };

class receiverView {
public:
  virtual ~receiverView() = default;

  virtual bool inputPaused() = 0;
  // Toggles the pause flag, forgets capture tokens, resets last-seen.
  virtual void togglePause() = 0;
  // Replaces the pairing key; on success resets last-seen. False when the new key could not be
  // stored.
  virtual bool revokePairings() = 0;

  virtual bool phoneIsConnected() = 0;
  virtual void clearPhoneConnected() = 0;

  virtual std::size_t addressCount() = 0;
  virtual std::size_t currentAddressIndex() = 0;
  virtual void selectAddress(std::size_t index) = 0;
  virtual std::string currentAddress() = 0;  // empty when there is none
  virtual void refreshAddresses() = 0;
  // "address|base64 key" for the current address; empty when there is none.
  virtual std::string currentPayload() = 0;

  // `shownModelState` is the window's copy of the model state: a running transcription counts.
  virtual connectionChange checkPhoneConnection(std::optional<models::modelState> shownModelState) = 0;

  // The model manager. Each read takes the manager's lock.
  virtual modelSnapshot readModel() = 0;
  // The reason of the last failure.
  virtual models::modelFailure readFailureReason() = 0;
  // The manager's state now, which may be ahead of the window's copy.
  virtual models::modelState liveModelState() = 0;
  virtual bool modelInstalled(const models::modelSource& entry) = 0;
  // Starts a re-check, download or import of `entry`; ignored unless the manager is idle. The
  // outcome arrives as changes.
  virtual void installModel(const models::modelSource& entry, const models::installRequest& how) = 0;
  virtual void cancelModelWork() = 0;         // ends a running download
  virtual platform::error removeModel() = 0;  // deletes the current model file; only when it is ready
  // Cancels the manager's running work and waits for it.
  virtual void closeModels() = 0;

  // Dictation with the PC's microphone. A receiver without it keeps these defaults: no device,
  // nothing recorded, nothing to say.
  virtual dictationSettings dictationChoice() { return {std::string(hotkeyOff), talkMode::hold, {}}; }
  // Makes `chosen` the settings in force and stores them; false when they could not be stored.
  virtual bool chooseDictation(const dictationSettings&) { return false; }
  virtual bool microphonePresent() { return false; }
  virtual bool dictationRecording() { return false; }
  // The latest outcome or the recording hint, in the UI language; empty before the first.
  virtual std::string dictationNotice() { return {}; }
  virtual void dictationKey(bool) {}
  virtual void dictationEnded(int) {}  // a recordingEnd value
  // After each registration of the key: whether another program holds it.
  virtual void dictationKeyTaken(bool) {}
};

}  // namespace ui
