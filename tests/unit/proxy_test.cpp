#include <gtest/gtest.h>

#include <cstdlib>

#include "models/internet_settings.h"
#include "models/proxy.h"

using models::configureModelTransport;
using models::internetSettings;
using models::parseUrl;

namespace {
const char* const proxyVariables[] = {"HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy", "HTTP_PROXY", "http_proxy"};

// Clears the proxy variables and the settings stand-in, and restores neither: each test case
// runs in its own process.
class ProxyTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto name : proxyVariables) unsetenv(name);
    models::setInternetSettingsStandIn(std::nullopt);
  }
  void TearDown() override { SetUp(); }

  static std::string selected(const models::modelTransport& t, const std::string& url) {
    return t.proxy ? t.proxy(url) : "";
  }
};
}  // namespace

TEST_F(ProxyTest, HttpsProxyTakesTheHttpsOrUnkeyedEntry) {
  struct {
    const char* server;
    const char* proxy;
  } cases[] = {
      {"proxy.example:8080", "http://proxy.example:8080"},
      {"http=h1:80;https=h2:443;ftp=h3:21", "http://h2:443"},
      {"HTTPS=h2:443", "http://h2:443"},
      {" hTTps = socks5://s:1080 ", "socks5://s:1080"},
      {"https=https://secure:443", "https://secure:443"},
      {"http=h1:80;ftp=h3:21", nullptr},
      {"https=http://user:pw@h:1;https=h4:4", "http://h4:4"},
      {"https=http://h:1/path;h5:5", "http://h5:5"},
      {"https=http://h:1/;ftp=x", nullptr},
      {"https=ftp://h:1;https=socks4://h:1", nullptr},
      {";;h6:6", "http://h6:6"},
      {"https=", nullptr},
      {"https=h:port", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto proxy = models::httpsProxy(c.server);
    if (c.proxy) {
      EXPECT_EQ(proxy.value_or("none"), c.proxy) << c.server;
    } else {
      EXPECT_FALSE(proxy) << c.server << " gave " << *proxy;
    }
  }
}

TEST_F(ProxyTest, BypassProxyMatchesTheListForms) {
  struct {
    const char* host;
    const char* list;
    bool direct;
  } cases[] = {
      {"intranet", "<local>", true},
      {"intranet.corp", "<LOCAL>", false},
      {"a.example.com", "*.example.com", true},
      {"x.y.example.com", "*.example.com", true},
      {"example.com", "*.example.com", false},
      {"a.example.com", ".example.com", true},
      {"example.com", ".example.com", false},
      {"Host.Example.COM", "host.EXAMPLE.com", true},
      {"anything.at.all", "*", true},
      {"10.0.0.5", "10.0.0.*", false},
      {"10.0.0.*", "10.0.0.*", true},
      {"a.example.com", "foo; bar ,\ta.example.com ", true},
      {"ab.com", "*.b.com", false},
      {"x", "*.", false},
      {"a.example.com", ";;,,", false},
      {"a.example.com", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(models::bypassProxy(c.host, c.list), c.direct) << c.host << " / " << c.list;
}

TEST_F(ProxyTest, EnvironmentConventionUsesHttpsProxyUnlessNoProxyListsTheHost) {
  auto t = models::defaultModelTransport();
  EXPECT_EQ(selected(t, "https://huggingface.co/x"), "");
  setenv("https_proxy", "lower:1", 1);
  EXPECT_EQ(selected(t, "https://huggingface.co/x"), "http://lower:1");
  setenv("HTTPS_PROXY", "socks5://upper:2", 1);
  EXPECT_EQ(selected(t, "https://huggingface.co/x"), "socks5://upper:2");
  setenv("no_proxy", "huggingface.co", 1);
  EXPECT_EQ(selected(t, "https://cdn.huggingface.co/x"), "");
  EXPECT_EQ(selected(t, "https://hf-mirror.com/x"), "socks5://upper:2");
  EXPECT_EQ(selected(t, "http://hf-mirror.com/x"), "");  // only HTTPS requests use HTTPS_PROXY
}

TEST_F(ProxyTest, WindowsSettingsApplyOnlyWithoutAnHttpsProxyVariable) {
  models::setInternetSettingsStandIn(internetSettings{true, "proxy:3128", "<local>;*.corp.example"});
  models::modelTransport t;
  setenv("HTTPS_PROXY", "env:1", 1);
  configureModelTransport(t);
  EXPECT_FALSE(t.proxy);  // the environment convention stays in force
  unsetenv("HTTPS_PROXY");
  configureModelTransport(t);
  ASSERT_TRUE(t.proxy);
  EXPECT_EQ(t.proxy("https://huggingface.co/x"), "http://proxy:3128");
  EXPECT_EQ(t.proxy("https://HF-MIRROR.com:8443/x"), "http://proxy:3128");
  EXPECT_EQ(t.proxy("https://intranet/x"), "");
  EXPECT_EQ(t.proxy("https://a.corp.example/x"), "");
  EXPECT_EQ(t.proxy("https://corp.example/x"), "http://proxy:3128");
  EXPECT_EQ(t.proxy("http://huggingface.co/x"), "");
  // The no-proxy variables are read for every request, after the transport was configured.
  setenv("NO_PROXY", "huggingface.co", 1);
  EXPECT_EQ(t.proxy("https://huggingface.co/x"), "");
  setenv("no_proxy", ".hf-mirror.com", 1);
  EXPECT_EQ(t.proxy("https://cdn.hf-mirror.com/x"), "");
}

TEST_F(ProxyTest, UnusableWindowsSettingsChangeNothing) {
  const std::optional<internetSettings> cases[] = {
      std::nullopt,                                        // key cannot be opened
      internetSettings{false, "proxy:3128", ""},           // not enabled
      internetSettings{true, "", ""},                      // no server
      internetSettings{true, "http=h1:80;ftp=h3:21", ""},  // no https entry
  };
  for (const auto& settings : cases) {
    models::setInternetSettingsStandIn(settings);
    auto t = models::defaultModelTransport();
    setenv("NO_PROXY", "marker", 1);
    configureModelTransport(t);
    ASSERT_TRUE(t.proxy);
    setenv("HTTPS_PROXY", "env:9", 1);
    EXPECT_EQ(t.proxy("https://huggingface.co/x"), "http://env:9");  // still the environment rule
    unsetenv("HTTPS_PROXY");
    models::modelTransport none;
    configureModelTransport(none);
    EXPECT_FALSE(none.proxy);  // so the model menu offers no direct source
  }
}

TEST(UrlParts, SplitsWhatProxySelectionNeeds) {
  auto p = parseUrl("HTTPS://user:pw@Example.com:8443/a/b?q#f");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, "https");
  EXPECT_EQ(p->userInfo, "user:pw");
  EXPECT_EQ(p->host, "Example.com");
  EXPECT_EQ(p->port, "8443");
  EXPECT_EQ(p->path, "/a/b");
  auto v6 = parseUrl("https://[::1]:99");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_FALSE(parseUrl("no-scheme.example"));
  EXPECT_FALSE(parseUrl("https://bad host/"));
}
