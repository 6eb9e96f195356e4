// Interface addresses from getifaddrs, IPv4 and IPv6 only.
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <bit>
#include <cstring>

#include "platform/interfaces.h"

namespace platform {

namespace {

int prefixFromMask(const std::uint8_t* mask, std::size_t size) {
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) bits += std::popcount(mask[i]);
  return bits;
}

// Copies the bytes, so the result outlives the list that freeifaddrs releases.
std::vector<std::uint8_t> bytesOf(const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  return {at, at + size};
}

}  // namespace

std::vector<interfaceAddress> interfaceAddresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::vector<interfaceAddress> found;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr) continue;
    if (it->ifa_addr->sa_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      const auto* m = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask);
      found.push_back(
          {bytesOf(&a->sin_addr, 4), m ? prefixFromMask(reinterpret_cast<const std::uint8_t*>(&m->sin_addr), 4) : 0});
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      const auto* m = reinterpret_cast<const sockaddr_in6*>(it->ifa_netmask);
      found.push_back({bytesOf(&a->sin6_addr, 16), m ? prefixFromMask(m->sin6_addr.s6_addr, 16) : 0});
    }
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace platform
