#pragma once
// The machine's network interface addresses. getifaddrs on the host, GetAdaptersAddresses on
// Windows.
#include <cstdint>
#include <vector>

namespace platform {

// `ip` is 4 bytes (IPv4) or 16 bytes (IPv6), in network order; `prefixLength` is the length of
// the network prefix in bits (0 to 32, or 0 to 128).
struct interfaceAddress {
  std::vector<std::uint8_t> ip;
  int prefixLength = 0;
};

// Every unicast address of every interface, in the order the system reports them; empty on
// failure.
std::vector<interfaceAddress> interfaceAddresses();

}  // namespace platform
