/*
 * Classifies IPv4 addresses by their leading bytes and converts them between raw bytes and text.
 * ipv4Form reduces both accepted lengths to four bytes, so the range tests deal with one form
 * only; input that does not fit yields an empty optional.
 */
#include "receiver/ipv4.h"

#include <algorithm>

namespace receiving {

namespace {

constexpr std::size_t mappedPrefixZeros = 10;  // ::ffff:a.b.c.d starts with ten zero bytes
constexpr std::size_t ipv6Size = 16;

}  // namespace

bool isPrivateIpv4(const ipv4Bytes& ip) {
  // The mask keeps the high four bits of the second byte, which covers 16 to 31: 31 & 0xF0 is 16
  // and matches, 32 & 0xF0 is 32 and does not.
  return ip[0] == 10 || (ip[0] == 172 && (ip[1] & 0xF0) == 16) || (ip[0] == 192 && ip[1] == 168);
}

bool isLoopbackIpv4(const ipv4Bytes& ip) { return ip[0] == 127; }

std::optional<ipv4Bytes> ipv4Form(std::span<const std::uint8_t> ip) {
  ipv4Bytes out;
  if (ip.size() == out.size()) {
    std::copy(ip.begin(), ip.end(), out.begin());
    return out;
  }
  if (ip.size() != ipv6Size) return std::nullopt;
  bool zeros = std::all_of(ip.begin(), ip.begin() + mappedPrefixZeros, [](std::uint8_t b) { return b == 0; });
  if (!zeros || ip[10] != 0xFF || ip[11] != 0xFF) return std::nullopt;
  std::copy(ip.begin() + 12, ip.end(), out.begin());
  return out;
}

std::string dottedDecimal(const ipv4Bytes& ip) {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
         std::to_string(ip[3]);
}

std::optional<ipv4Bytes> parseDottedDecimal(std::string_view text) {
  ipv4Bytes out;
  std::size_t pos = 0;
  for (std::size_t part = 0; part < out.size(); ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    unsigned value = 0;
    // Stopping after three digits keeps value at 999 or less. In "1234.0.0.1" the 4 is left over
    // and fails the next part's dot check.
    while (pos < text.size() && pos - start < 3 && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + unsigned(text[pos] - '0');
      ++pos;
    }
    std::size_t digits = pos - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    out[part] = std::uint8_t(value);
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

}  // namespace receiving
