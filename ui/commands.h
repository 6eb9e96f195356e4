#pragma once
// The window's command handlers (buttons 1 to 5 and the tray menu's pause and revoke) as
// decisions over `commandHost`, which carries them out: the receiver state it changes under the
// state lock, the timers, the message boxes and the repaints. UI thread only.
#include <cstddef>
#include <string>

namespace ui {

class commandHost {
public:
  virtual ~commandHost() = default;

  // Receiver state.
  virtual bool paused() const = 0;
  virtual std::size_t addressCount() const = 0;
  virtual std::size_t addressIndex() const = 0;
  virtual void setAddressIndex(std::size_t index) = 0;
  // Rebuilds the address list; the index goes back to 0.
  virtual void refreshAddresses() = 0;
  // Under the state lock: toggles the pause flag, forgets capture tokens, resets last-seen.
  virtual void togglePause() = 0;
  // Under the state lock: replaces the pairing key; on success also resets last-seen. False when
  // the new key could not be stored (the old key stays in force).
  virtual bool revokePairings() = 0;
  virtual void clearPhoneConnected() = 0;

  // Window.
  virtual bool pairingVisible() const = 0;
  virtual void setPairingVisible(bool visible) = 0;
  virtual bool startPairingTimer() = 0;  // false when the timer could not be set
  virtual void stopPairingTimer() = 0;
  virtual bool confirm(const std::string& question) = 0;  // Yes/No, default No; true on Yes
  virtual void alert(const std::string& text) = 0;
  virtual void syncControls() = 0;
  virtual void updateTray() = 0;
  virtual void modelAction() = 0;
  // False once the window is destroyed: a message box runs its own message loop, in which the
  // tray menu's Exit can end the window while a command waits for the box.
  virtual bool windowOpen() const = 0;
};

// Runs command `id` (1 to 5). False for any other id: the window passes it on unhandled.
bool runCommand(commandHost& host, int id, const std::string& language);

// Hides the pairing code: stops its timer, clears the flag, refreshes the controls.
void hidePairing(commandHost& host);

}  // namespace ui
