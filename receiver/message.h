#pragma once
// A request or reply: a map from text keys to text values, carried as one JSON object of string
// members per sealed frame. A missing key reads as empty.
#include <map>
#include <string>

using message = std::map<std::string, std::string>;

inline std::string field(const message& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}
