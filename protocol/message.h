#pragma once
// A request or reply: a map from text keys to text values, carried as one JSON object of string
// members per sealed frame. A missing key reads as empty.
#include <string>
#include <string_view>

#include "protocol/json.h"

namespace protocol {

using message = jsonObject;

inline std::string field(const message& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

// The same without a copy, for a member that may be large and is judged by its size before it
// is used; valid while `m` is unchanged.
inline std::string_view fieldView(const message& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace protocol
