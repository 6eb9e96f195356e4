#pragma once
// The channel's JSON codec for an object of string members (a request or reply).
//
// Decoding accepts one JSON object whose members are all strings (a null member reads as "");
// when a name repeats, the last value wins. The bare literal null is an empty message. Any other
// value, text after the value, malformed JSON, a string that is not valid UTF-8, or more than
// `maxMessageMembers` members (a repeated name counted each time) is refused. A decoded message
// takes at most the text's own size again in memory, plus `memberOverhead` bytes per member.
//
// Encoding refuses a message whose keys or values are not valid UTF-8 rather than altering
// them: what the peer receives is exactly what was meant, or nothing.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace protocol {

// Member name to value; a missing member reads as empty.
using jsonObject = std::map<std::string, std::string>;

// More members than any request or reply has: a text of many short members would otherwise
// cost a map node of some 100 bytes for every 8 to 11 bytes of text.
inline constexpr std::size_t maxMessageMembers = 64;
// What one member costs beside its text: a map node holding two strings, and the allocator's
// own share of the node and of each string's buffer (64-bit).
inline constexpr std::size_t memberOverhead = 256;

bool decodeMessage(std::string_view text, jsonObject& out);  // `out` is only written on success
// Whether `text` would decode to a message whose member `name` reads `value`; builds nothing, so
// a request can be judged by its op before its body is decoded.
bool messageFieldIs(std::string_view text, std::string_view name, std::string_view value);
bool encodeMessage(const jsonObject& m, std::string& out);  // `out` is only written on success

}  // namespace protocol
