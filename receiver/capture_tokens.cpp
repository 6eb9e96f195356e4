#include "receiver/capture_tokens.h"

namespace receiving {

// One step: a token whose expiry entry cannot be made (no memory) is taken out again, so that
// no token is ever left that a sweep would not find.
void captureTokens::add(const std::string& token, const target& t) {
  take(token);
  auto added = byToken.emplace(token, t).first;
  try {
    byExpiry.emplace(t.until, token);
  } catch (...) {
    byToken.erase(added);
    throw;
  }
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

}  // namespace receiving
