#pragma once
// A request or reply: a map from text keys to text values, carried as one JSON object of string
// members per sealed frame. A missing key reads as empty.
#include <functional>
#include <string>

#include "platform/json.h"

using message = jsonObject;

inline std::string field(const message& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

// Builds a refusal reply {"error": text} from a (Chinese text in Simplified script, English text)
// pair, localized for the request being handled.
using failReplyFn = std::function<message(const std::string& chinese, const std::string& english)>;
