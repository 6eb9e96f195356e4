#include "ui/commands.h"

#include "language/localization.h"
#include "ui/controls.h"

namespace ui {

namespace {

void togglePairing(commandHost& host) {
  if (!host.paused() && host.addressCount() > 0) host.setPairingVisible(!host.pairingVisible());
}

void togglePause(commandHost& host) {
  host.togglePause();
  host.clearPhoneConnected();
  host.setPairingVisible(false);
}

// False when the user did not confirm: the common tail is skipped.
bool revoke(commandHost& host, const std::string& language) {
  hidePairing(host);
  if (!host.confirm(language::localized(language, "撤销所有手机的配对？之后需要重新扫码。",
                                        "Revoke all phones? You will need to pair them again.")))
    return false;
  if (host.revokePairings()) host.clearPhoneConnected();
  else host.alert(language::localized(language, "撤销失败", "Revocation failed"));
  return true;
}

void nextNetwork(commandHost& host) {
  if (host.addressIndex() + 1 < host.addressCount()) host.setAddressIndex(host.addressIndex() + 1);
  else host.refreshAddresses();
}

// Every command 1 to 4 that leaves the code visible restarts its 60 seconds.
void commonTail(commandHost& host) {
  if (host.addressCount() == 0) host.setPairingVisible(false);
  host.stopPairingTimer();
  if (host.pairingVisible() && !host.startPairingTimer()) host.setPairingVisible(false);
  host.syncControls();
  host.updateTray();
}

}  // namespace

void hidePairing(commandHost& host) {
  host.stopPairingTimer();
  host.setPairingVisible(false);
  host.syncControls();
}

bool runCommand(commandHost& host, int id, const std::string& language) {
  switch (id) {
    case cmdPairing: togglePairing(host); break;
    case cmdPause: togglePause(host); break;
    case cmdRevoke:
      if (!revoke(host, language)) return true;
      break;
    case cmdNetwork: nextNetwork(host); break;
    case cmdModel: host.modelAction(); return true;
    default: return false;
  }
  if (!host.windowOpen()) return true;  // nothing left to update, and no icon to add back
  commonTail(host);
  return true;
}

}  // namespace ui
