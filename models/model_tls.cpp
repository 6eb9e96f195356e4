#include "models/model_tls.h"

namespace models {

std::vector<curlLongOption> downloadTlsOptions(bool schannel) {
  std::vector<curlLongOption> options{
      {CURLOPT_SSL_VERIFYPEER, 1L},
      {CURLOPT_SSL_VERIFYHOST, 2L},
      {CURLOPT_PROXY_SSL_VERIFYPEER, 1L},
      {CURLOPT_PROXY_SSL_VERIFYHOST, 2L},
  };
  if (schannel) {  // the proxy's certificate too: an https proxy is a TLS peer of its own
    options.push_back({CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)});
    options.push_back({CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)});
  }
  return options;
}

}  // namespace models
