// Base64 with the standard alphabet; see base64.h for the decoder's strictness.
#include "platform/base64.h"

#include <array>

namespace platform {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char padding = '=';
constexpr std::uint8_t notInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> decodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(notInAlphabet);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr auto sextetOf = decodeTable();

// The number of "=" at the end of a quartet-aligned text (0, 1 or 2), or -1 if there are more.
int trailingPadding(std::string_view text) {
  int count = 0;
  while (count < static_cast<int>(text.size()) && text[text.size() - 1 - count] == padding) ++count;
  // An empty text counts as 0 and later decodes to no bytes.
  return count <= 2 ? count : -1;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> data) {
  std::string text;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    // Takes the 24 bits six at a time from the top: "Man" is 0x4D616E, which splits into 19, 22,
    // 5, 46 and gives "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(alphabet[(group >> shift) & 0x3f]);
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero, which leaves the unused low bits of the last digit zero, as the
    // decoder demands. "M" alone gives 19 and 16, so "TQ==".
    const std::uint32_t group = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
    text.push_back(alphabet[(group >> 18) & 0x3f]);
    text.push_back(alphabet[(group >> 12) & 0x3f]);
    text.push_back(rest == 2 ? alphabet[(group >> 6) & 0x3f] : padding);
    text.push_back(padding);
  }
  return text;
}

std::string base64Encode(std::string_view data) {
  return base64Encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const int padded = trailingPadding(text);
  if (padded < 0) return std::nullopt;
  // Only the trailing padding is cut off here. An "=" further forward reaches the table lookup,
  // which refuses it.
  const std::size_t digits = text.size() - static_cast<std::size_t>(padded);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint8_t sextet = sextetOf[static_cast<unsigned char>(text[i])];
    if (sextet == notInAlphabet) return std::nullopt;
    bits = (bits << 6) | sextet;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bitCount));
      // Drops the bits already written, so after the loop only the discarded ones remain. In
      // "TR==" the digits 19 and 17 yield the byte 0x4D and leave 0001, so the text is refused.
      bits &= (1u << bitCount) - 1;
    }
  }
  // Leftover bits come from the last digit before the padding; a canonical encoding zeroes them.
  if (bits != 0) return std::nullopt;
  return out;
}

}  // namespace platform
