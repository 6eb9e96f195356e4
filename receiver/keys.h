#pragma once
// The shortcut grammar: up to five "+"-separated parts, every part but the last a modifier name,
// the last a key name; matched after upper-casing, without trimming.
#include <cstdint>
#include <string>
#include <vector>

namespace receiving {

// The virtual-key codes of `shortcut`, modifiers first and the key last; empty when the text does
// not follow the grammar.
std::vector<std::uint16_t> keys(const std::string& shortcut);

}  // namespace receiving
