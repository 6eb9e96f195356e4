#pragma once
// The TLS checks of every model download request, as the libcurl options that `modelHttp` sets:
// for the download host and for an HTTPS proxy alike.
#include <curl/curl.h>

#include <vector>

namespace models {

struct curlLongOption {
  CURLoption option;
  long value;
  bool operator==(const curlLongOption&) const = default;
};

// True when this build's libcurl speaks TLS through Schannel (the Windows build).
#ifdef _WIN32
inline constexpr bool downloadUsesSchannel = true;
#else
inline constexpr bool downloadUsesSchannel = false;
#endif

// Chain and host name are always checked. Schannel also asks a revocation server; one that
// cannot be reached must not stop a download (a revoked certificate still does).
std::vector<curlLongOption> downloadTlsOptions(bool schannel = downloadUsesSchannel);

}  // namespace models
