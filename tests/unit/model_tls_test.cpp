// Also built into the Windows-side tests, where libcurl speaks Schannel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "models/model_tls.h"

using models::curlLongOption;
using models::downloadTlsOptions;

namespace {
// Matches option and value together, whereas sets below ignores the value and so can show that an
// option is absent altogether.
bool has(const std::vector<curlLongOption>& options, curlLongOption wanted) {
  return std::find(options.begin(), options.end(), wanted) != options.end();
}
bool sets(const std::vector<curlLongOption>& options, CURLoption option) {
  return std::any_of(options.begin(), options.end(), [&](const curlLongOption& o) { return o.option == option; });
}
constexpr long bestEffort = CURLSSLOPT_REVOKE_BEST_EFFORT;
}  // namespace

TEST(DownloadTls, ChainAndHostAreCheckedForTheServerAndAnHttpsProxy) {
  // Both TLS backends are asked for by argument, so one build covers the two lists.
  for (bool schannel : {false, true}) {
    SCOPED_TRACE(schannel ? "Schannel" : "OpenSSL");
    auto options = downloadTlsOptions(schannel);
    EXPECT_TRUE(has(options, {CURLOPT_SSL_VERIFYPEER, 1L}));
    // For libcurl the value 2 makes the certificate's name match the host. The proxy has its own
    // pair of options, because the server's settings do not apply to an HTTPS proxy.
    EXPECT_TRUE(has(options, {CURLOPT_SSL_VERIFYHOST, 2L}));
    EXPECT_TRUE(has(options, {CURLOPT_PROXY_SSL_VERIFYPEER, 1L}));
    EXPECT_TRUE(has(options, {CURLOPT_PROXY_SSL_VERIFYHOST, 2L}));
  }
}

TEST(DownloadTls, AnUnreachableRevocationServerStopsNeitherTheServerNorTheProxy) {
  auto schannel = downloadTlsOptions(true);
  // Best effort still rejects a certificate known to be revoked, but lets one pass when the
  // revocation server cannot be reached.
  EXPECT_TRUE(has(schannel, {CURLOPT_SSL_OPTIONS, bestEffort}));
  EXPECT_TRUE(has(schannel, {CURLOPT_PROXY_SSL_OPTIONS, bestEffort}));
  // OpenSSL asks no revocation server, so there is nothing to soften.
  auto openssl = downloadTlsOptions(false);
  EXPECT_FALSE(sets(openssl, CURLOPT_SSL_OPTIONS));
  EXPECT_FALSE(sets(openssl, CURLOPT_PROXY_SSL_OPTIONS));
}

TEST(DownloadTls, ThisBuildsLibcurlTakesEveryOptionItIsGiven) {
  std::string backend = curl_version_info(CURLVERSION_NOW)->ssl_version;
  // Compares the compile-time choice with the library loaded at run time; a mismatch would select
  // the wrong option list.
  EXPECT_EQ(models::downloadUsesSchannel, backend.find("Schannel") != std::string::npos) << backend;
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  // libcurl reports an option it does not support through the return code, so ignoring that code
  // would silently drop a check. EXPECT carries on after a failure, which lets the cleanup below
  // run.
  for (const auto& o : downloadTlsOptions()) EXPECT_EQ(curl_easy_setopt(curl, o.option, o.value), CURLE_OK) << o.option;
  curl_easy_cleanup(curl);
}
