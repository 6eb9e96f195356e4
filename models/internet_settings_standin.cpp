// The host's stand-in for the Windows registry's Internet Settings; Windows builds read the
// registry instead (internet_settings_win32.cpp).
#ifndef _WIN32
#include <mutex>

#include "models/internet_settings.h"

namespace models {

namespace {
std::mutex standInLock;
std::optional<internetSettings> standIn;
}  // namespace

std::optional<internetSettings> readInternetSettings() {
  std::lock_guard hold(standInLock);
  return standIn;
}

void setInternetSettingsStandIn(std::optional<internetSettings> settings) {
  std::lock_guard hold(standInLock);
  standIn = std::move(settings);
}

}  // namespace models
#endif
