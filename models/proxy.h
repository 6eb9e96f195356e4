#pragma once
// Which proxy the model download's HTTPS requests use: the environment's HTTPS proxy when one is
// named, else the per-user Windows Internet Settings with their bypass list.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace models {

// The proxy for one request URL, as a URL with scheme "http", "https" or "socks5"; empty means
// the request goes direct. Evaluated for every request, redirect hops included.
using proxySelection = std::function<std::string(const std::string& url)>;

// The proxy side of the download's HTTPS transport. Without a selection every request goes direct.
struct modelTransport {
  proxySelection proxy;
};

// A transport whose selection is the environment convention: HTTPS requests go through
// HTTPS_PROXY (or https_proxy) unless their host is listed in NO_PROXY (or no_proxy).
modelTransport defaultModelTransport();
std::string environmentProxy(const std::string& url);

// Leaves the selection alone, or replaces it by the Windows settings' proxy when those are in
// force and no HTTPS proxy variable is set. Never fails: anything unreadable means no change.
void configureModelTransport(modelTransport& transport);

// The HTTPS proxy named by a "ProxyServer" text, or none.
std::optional<std::string> httpsProxy(std::string_view proxyServer);

// True when `host` must be reached directly according to a bypass list ("<local>", "*.domain",
// ".domain", "*", or a whole host name; separated by ";" or ",").
bool bypassProxy(std::string_view host, std::string_view list);

// The parts of an absolute URL that proxy selection looks at; none when it does not parse.
struct urlParts {
  std::string scheme;  // lower case
  std::string userInfo;
  std::string host;  // without port or brackets
  std::string port;
  std::string path;  // from the first "/" after the authority up to "?" or "#"
};
std::optional<urlParts> parseUrl(std::string_view url);

}  // namespace models
