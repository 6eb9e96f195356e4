#pragma once
// The capture tokens that "begin" hands out: each names a captured focus until it expires. An
// index in expiry order sits beside the tokens, so that a sweep looks only at what has expired,
// however many tokens are live. Not synchronized: the receiver's request gate guards its one
// instance.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "receiver/focus.h"

namespace receiving {

// A captured focus behind a capture token; `until` is the steady-clock instant after which the
// token has expired.
struct target {
  focus f;
  std::chrono::steady_clock::time_point until;
};

class captureTokens {
public:
  using timePoint = std::chrono::steady_clock::time_point;

  // Replaces a target already named so. When it throws (no memory), `token` is not there.
  void add(const std::string& token, const target& t);
  // Removes `token` and returns its target; nothing when it is not there.
  std::optional<target> take(const std::string& token);
  // Removes every token whose `until` lies before `now`, earliest first. Returns how many
  // entries it looked at: those removed and the first that has not expired.
  std::size_t sweep(timePoint now);
  void clear();

  bool contains(const std::string& token) const { return byToken.contains(token); }
  std::size_t size() const { return byToken.size(); }

private:
  std::map<std::string, target> byToken;
  std::set<std::pair<timePoint, std::string>> byExpiry;  // one entry per token, earliest first
};

}  // namespace receiving
