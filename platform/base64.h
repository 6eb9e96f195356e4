#pragma once
// Base64 with the standard alphabet and "=" padding. Decoding is strict: it refuses a length
// that is not a multiple of four, characters outside the alphabet (whitespace included),
// padding anywhere but at the end, and padding whose discarded bits are not zero, so every byte
// string has exactly one accepted encoding.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string base64Encode(std::span<const std::uint8_t> data);
std::string base64Encode(std::string_view data);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace platform
