// Interface addresses from GetAdaptersAddresses, IPv4 and IPv6 unicast only.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>

#include "platform/interfaces.h"

namespace platform {

namespace {

constexpr ULONG initialBuffer = 16 * 1024;
constexpr int attempts = 4;  // the list may grow between the sizing call and the real one
constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;

std::vector<std::uint8_t> adapterList() {
  ULONG size = initialBuffer;
  std::vector<std::uint8_t> buffer;
  for (int i = 0; i < attempts; ++i) {
    buffer.resize(size);
    const ULONG r =
        GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (r == ERROR_SUCCESS) return buffer;
    if (r != ERROR_BUFFER_OVERFLOW) return {};
  }
  return {};
}

void addAddress(const IP_ADAPTER_UNICAST_ADDRESS& unicast, std::vector<interfaceAddress>& found) {
  const sockaddr* a = unicast.Address.lpSockaddr;
  if (a == nullptr) return;
  const int prefix = unicast.OnLinkPrefixLength;
  if (a->sa_family == AF_INET) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(a)->sin_addr);
    found.push_back({{bytes, bytes + 4}, prefix <= 32 ? prefix : 0});
  } else if (a->sa_family == AF_INET6) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
    found.push_back({{bytes, bytes + 16}, prefix <= 128 ? prefix : 0});
  }
}

}  // namespace

std::vector<interfaceAddress> interfaceAddresses() {
  // The list's `Next` and address pointers point into this buffer, so it must stay alive and
  // unresized during the walk; a copy's pointers would still lead into the original.
  const auto buffer = adapterList();
  if (buffer.empty()) return {};
  std::vector<interfaceAddress> found;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next)
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
      addAddress(*unicast, found);
  return found;
}

}  // namespace platform
