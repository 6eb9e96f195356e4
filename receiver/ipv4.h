#pragma once
// IPv4 address rules shared by the address list and the listener's admission.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace receiving {

using ipv4Bytes = std::array<std::uint8_t, 4>;  // network order: 10.0.0.7 is {10, 0, 0, 7}

// 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool isPrivateIpv4(const ipv4Bytes& ip);
// 127.0.0.0/8.
bool isLoopbackIpv4(const ipv4Bytes& ip);

// The IPv4 form of a 4-byte address or of a 16-byte IPv4-mapped IPv6 address (::ffff:a.b.c.d);
// nothing for every other length and every other IPv6 address.
std::optional<ipv4Bytes> ipv4Form(std::span<const std::uint8_t> ip);

std::string dottedDecimal(const ipv4Bytes& ip);
// Strict dotted decimal: four decimal parts 0 to 255, no leading zeros, nothing else.
std::optional<ipv4Bytes> parseDottedDecimal(std::string_view text);

}  // namespace receiving
