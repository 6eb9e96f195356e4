#pragma once
// Typing text and pressing shortcuts in the focused field with synthesized keyboard input.
#include <optional>
#include <string>
#include <vector>

#include "receiver/focus.h"
#include "receiver/input_services.h"

namespace receiving {

enum class injectMode { text, shortcut };

// Two Unicode events (down, up) per UTF-16 unit of `text`, after "\r\n" became "\n". Nothing
// when a unit is a control character other than tab and line feed (a lone "\r" included).
std::optional<std::vector<keyEvent>> textEvents(const std::string& text);
// Key-down events for the codes of `keys`(shortcut) in order, then key-up events in reverse
// order; empty when the shortcut does not follow the grammar.
std::vector<keyEvent> shortcutEvents(const std::string& shortcut);

// True when input sent to process `pid` can arrive: Windows drops input aimed at a process of a
// higher integrity level (an elevated program) without reporting an error, so the level must be
// known and not above the receiver's own.
bool inputReaches(inputServices& services, std::uint32_t pid);

// Sends the events for `text` in one batch, but only while `expected` still has the focus and
// input can reach its process. True when every event was inserted; false with nothing sent for a
// forbidden control character, a changed focus, an unreachable process or an empty list, and
// false after sending when the system inserted fewer.
bool inject(inputServices& services, const focus& expected, const std::string& text, injectMode mode);

}  // namespace receiving
