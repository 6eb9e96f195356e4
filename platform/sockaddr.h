#pragma once
// The one conversion between an ipv4Address and the socket API's sockaddr_in, for the POSIX and
// the Winsock bodies alike: both keep the address and the port in network order there.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstring>

#include "platform/tcp.h"

namespace platform {

inline sockaddr_in toSockaddr(ipv4Address address) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = htons(address.port);
  std::memcpy(&s.sin_addr, address.bytes.data(), address.bytes.size());
  return s;
}

inline ipv4Address fromSockaddr(const sockaddr_in& s) {
  ipv4Address address;
  std::memcpy(address.bytes.data(), &s.sin_addr, address.bytes.size());
  address.port = ntohs(s.sin_port);
  return address;
}

}  // namespace platform
