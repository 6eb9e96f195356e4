#include "models/proxy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "models/ascii_text.h"
#include "models/internet_settings.h"

namespace models {

namespace {
// Every piece between separators, empty pieces included.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find_first_of(separators);
    // With no separator left, `at` is npos and this takes the whole rest. "a;" therefore gives "a"
    // and an empty piece, which callers must skip or reject.
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool endsWith(std::string_view text, std::string_view tail) {
  // The size test comes first because the subtraction would wrap for a `tail` longer than `text`.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same to callers.
  return value ? value : "";
}

// The first non-empty of an upper-case variable and its lower-case spelling.
std::string eitherVariable(const char* upper, const char* lowerName) {
  std::string value = variable(upper);
  return value.empty() ? variable(lowerName) : value;
}

bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool validHost(std::string_view host) {
  // An empty host passes here, so a caller that needs one must test for it, as `httpsProxy` does.
  return std::none_of(host.begin(), host.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

// NO_PROXY in the usual environment form: comma-separated host names, where "example.com" and
// ".example.com" cover the subdomains, "*" covers every host and a port suffix is ignored.
bool listedInNoProxy(std::string_view host, std::string_view list) {
  std::string h = lower(host);
  std::string entries = lower(list);
  for (auto part : split(entries, ", ")) {
    std::string entry(trim(part));
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (auto colon = entry.rfind(':');
        colon != std::string::npos && entry.find(']') == std::string::npos && entry.find(':') == colon)
      entry.resize(colon);
    if (entry.size() > 1 && entry[0] == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
    if (entry[0] == '.') {
      if (endsWith(h, entry)) return true;
    } else if (h == entry || endsWith(h, "." + entry)) {
      return true;
    }
  }
  return false;
}

// A proxy variable's value as a proxy URL: a value without a scheme names an HTTP proxy.
std::string proxyUrlFromVariable(std::string value) {
  if (value.find("://") == std::string::npos) value = "http://" + value;
  return value;
}
}  // namespace

std::optional<urlParts> parseUrl(std::string_view url) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || !validScheme(url.substr(0, schemeEnd))) return std::nullopt;
  urlParts parts;
  parts.scheme = lower(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);
  auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  parts.path = std::string(tail.substr(0, tail.find_first_of("?#")));
  // User info goes before the port is looked for, since it may hold a colon itself. The last "@"
  // ends it, so an earlier one stays part of it.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userInfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  // Colons inside brackets belong to an IPv6 address, so the port is sought only after the "]",
  // where nothing but a colon may follow.
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
    authority = authority.substr(1, close - 1);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) || port.size() > 5)
    return std::nullopt;
  if (!validHost(authority)) return std::nullopt;
  parts.host = std::string(authority);
  parts.port = std::string(port);
  return parts;
}

std::optional<std::string> httpsProxy(std::string_view proxyServer) {
  for (auto rawEntry : split(proxyServer, ";")) {
    std::string_view entry = trim(rawEntry);
    std::string_view candidate = entry;
    if (auto eq = entry.find('='); eq != std::string_view::npos) {
      if (lower(trim(entry.substr(0, eq))) != "https") continue;
      candidate = trim(entry.substr(eq + 1));
    }
    std::string text(candidate);
    if (text.find("://") == std::string::npos) text = "http://" + text;
    auto parts = parseUrl(text);
    if (!parts || parts->host.empty() || !parts->userInfo.empty() || !parts->path.empty()) continue;
    if (parts->scheme == "http" || parts->scheme == "https" || parts->scheme == "socks5") return text;
  }
  return std::nullopt;
}

bool bypassProxy(std::string_view host, std::string_view list) {
  std::string h = lower(host);
  std::string parts = lower(list);
  for (auto rawPart : split(parts, ";,")) {
    std::string_view part = trim(rawPart);
    if (part.empty()) continue;
    // A plain name matches the whole host only, unlike in `listedInNoProxy`, where it covers
    // subdomains as well.
    if (part == "*" || part == h) return true;
    if (part == "<local>" && h.find('.') == std::string::npos) return true;
    // Dropping the "*" leaves ".domain", so the suffix test cannot match in the middle of a label.
    if (part.size() >= 2 && part.substr(0, 2) == "*." && endsWith(h, part.substr(1))) return true;
    if (part[0] == '.' && endsWith(h, part)) return true;
  }
  return false;
}

std::string environmentProxy(const std::string& url) {
  auto parts = parseUrl(url);
  // A URL that does not parse, or is not "https", gets no proxy.
  if (!parts || parts->scheme != "https") return {};
  std::string proxy = eitherVariable("HTTPS_PROXY", "https_proxy");
  if (proxy.empty() || listedInNoProxy(parts->host, eitherVariable("NO_PROXY", "no_proxy"))) return {};
  return proxyUrlFromVariable(proxy);
}

modelTransport defaultModelTransport() { return {environmentProxy}; }

void configureModelTransport(modelTransport& transport) {
  // A proxy variable takes precedence, so the Windows settings are not even read when one is set.
  if (!variable("HTTPS_PROXY").empty() || !variable("https_proxy").empty()) return;
  auto settings = readInternetSettings();
  if (!settings || !settings->proxyEnable) return;
  auto proxy = httpsProxy(settings->proxyServer);
  if (!proxy) return;
  // The proxy and bypass list are captured by value because the selection outlives `settings`. The
  // NO_PROXY variables are read again on each call, and ";" joins the lists because `bypassProxy`
  // splits on it.
  transport.proxy = [proxy = *proxy, override = settings->proxyOverride](const std::string& url) {
    auto parts = parseUrl(url);
    if (parts && parts->scheme == "https" &&
        !bypassProxy(parts->host, override + ";" + variable("NO_PROXY") + ";" + variable("no_proxy")))
      return proxy;
    // A bypassed host ends up here too and goes direct as long as no HTTPS proxy variable is set.
    return environmentProxy(url);
  };
}

}  // namespace models
