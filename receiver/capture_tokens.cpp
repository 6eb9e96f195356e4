#include "receiver/capture_tokens.h"

void captureTokens::add(const std::string& token, const target& t) {
  take(token);
  byToken.emplace(token, t);
  byExpiry.emplace(t.until, token);
}

std::optional<target> captureTokens::take(const std::string& token) {
  auto it = byToken.find(token);
  if (it == byToken.end()) return std::nullopt;
  target taken = std::move(it->second);
  byExpiry.erase({taken.until, token});
  byToken.erase(it);
  return taken;
}

std::size_t captureTokens::sweep(timePoint now) {
  std::size_t looked = 0;
  while (!byExpiry.empty()) {
    ++looked;
    auto earliest = byExpiry.begin();
    if (!(earliest->first < now)) break;
    byToken.erase(earliest->second);
    byExpiry.erase(earliest);
  }
  return looked;
}

void captureTokens::clear() {
  byToken.clear();
  byExpiry.clear();
}
