#pragma once
// The per-user Internet Settings that proxy selection reads: on Windows from the registry
// (query access only), on the host from a stand-in that tests fill in.
#include <optional>
#include <string>

namespace models {

struct internetSettings {
  bool proxyEnable = false;   // "ProxyEnable" present, an integer and not 0
  std::string proxyServer;    // "ProxyServer"; empty when missing or not text
  std::string proxyOverride;  // "ProxyOverride"; empty when missing or not text
};

// None when the settings key cannot be opened. Read anew on every call.
std::optional<internetSettings> readInternetSettings();

#ifndef _WIN32
// Host builds only: what `readInternetSettings` returns from now on (none by default).
void setInternetSettingsStandIn(std::optional<internetSettings> settings);
#endif

}  // namespace models
