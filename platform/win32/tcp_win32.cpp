// IPv4 TCP over Winsock. Sockets are non-blocking; select enforces the deadlines. The listener
// binds with SO_EXCLUSIVEADDRUSE, so no other process can take over or share its port.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstring>
#include <optional>

#include "platform/tcp.h"

namespace {

constexpr int listenBacklog = 16;
using steadyClock = std::chrono::steady_clock;

// Winsock is started once for the process and never cleaned up: sockets may live until exit.
bool winsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

sockaddr_in toSockaddr(ipv4Address address) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = htons(address.port);
  std::memcpy(&s.sin_addr, address.bytes.data(), 4);
  return s;
}

ipv4Address fromSockaddr(const sockaddr_in& s) {
  ipv4Address address;
  std::memcpy(address.bytes.data(), &s.sin_addr, 4);
  address.port = ntohs(s.sin_port);
  return address;
}

bool setNonBlocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

enum class readiness { read, write };

// Waits until `s` is ready; false on deadline or error. Without a deadline it waits in long
// slices so the call never depends on one select lasting indefinitely.
bool waitFor(SOCKET s, readiness want, std::optional<steadyClock::time_point> deadline) {
  constexpr auto slice = std::chrono::seconds(60);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(slice);
    if (deadline) {
      const auto remaining = std::chrono::ceil<std::chrono::microseconds>(*deadline - steadyClock::now());
      if (remaining.count() <= 0) return false;
      if (remaining < left) left = remaining;
    }
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval timeout{static_cast<long>(left.count() / 1'000'000), static_cast<long>(left.count() % 1'000'000)};
    const int r = want == readiness::read ? select(0, &ready, nullptr, &failed, &timeout)
                                          : select(0, nullptr, &ready, &failed, &timeout);
    if (r == SOCKET_ERROR) return false;
    if (r > 0) return FD_ISSET(s, &ready) != 0 && FD_ISSET(s, &failed) == 0;
  }
}

bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

class winsockStream final : public tcpStream {
public:
  winsockStream(SOCKET s, ipv4Address remote) : s(s), remote(remote) {}
  ~winsockStream() override { closesocket(s); }

  bool readExact(void* out, std::size_t size) override {
    auto* at = static_cast<char*>(out);
    while (size > 0) {
      if (closed.load() || !waitFor(s, readiness::read, deadline)) return false;
      const int n = recv(s, at, static_cast<int>(size > ioChunk ? ioChunk : size), 0);
      if (n == SOCKET_ERROR && wouldBlock()) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool writeAll(const void* data, std::size_t size) override {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
      if (closed.load() || !waitFor(s, readiness::write, deadline)) return false;
      const int n = send(s, at, static_cast<int>(size > ioChunk ? ioChunk : size), 0);
      if (n == SOCKET_ERROR && wouldBlock()) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void setDeadline(steadyClock::time_point when) override { deadline = when; }

  // Shutdown rather than closesocket, so a transfer blocked in another thread wakes and fails
  // and the handle stays valid until the destructor.
  void close() override {
    if (!closed.exchange(true)) shutdown(s, SD_BOTH);
  }

  ipv4Address remoteAddress() const override { return remote; }

private:
  static constexpr std::size_t ioChunk = 1 << 20;
  SOCKET s;
  ipv4Address remote;
  std::optional<steadyClock::time_point> deadline;
  std::atomic<bool> closed{false};
};

// Accept waits on two events: the socket's FD_ACCEPT and `stop`, which `close` signals, so a
// blocked accept returns at once without closing the socket under it.
class winsockListener final : public tcpListener {
public:
  winsockListener(SOCKET s, std::uint16_t boundPort, WSAEVENT acceptable, WSAEVENT stop)
      : s(s), boundPort(boundPort), acceptable(acceptable), stop(stop) {}
  ~winsockListener() override {
    closesocket(s);
    WSACloseEvent(acceptable);
    WSACloseEvent(stop);
  }

  std::unique_ptr<tcpStream> accept() override {
    for (;;) {
      if (closed.load()) return nullptr;
      sockaddr_in peer{};
      int length = sizeof peer;
      const SOCKET client = ::accept(s, reinterpret_cast<sockaddr*>(&peer), &length);
      if (client != INVALID_SOCKET) return adopt(client, peer);
      if (!wouldBlock() && WSAGetLastError() != WSAECONNRESET) return nullptr;
      const WSAEVENT events[] = {acceptable, stop};
      const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
      if (r != WSA_WAIT_EVENT_0) return nullptr;
      WSAResetEvent(acceptable);
    }
  }

  std::uint16_t port() const override { return boundPort; }

  void close() override {
    if (!closed.exchange(true)) WSASetEvent(stop);
  }

private:
  SOCKET s;
  std::uint16_t boundPort;
  WSAEVENT acceptable;
  WSAEVENT stop;
  std::atomic<bool> closed{false};

  // An accepted socket inherits the listener's event selection; it is cleared so the stream
  // is a plain non-blocking socket.
  static std::unique_ptr<tcpStream> adopt(SOCKET client, const sockaddr_in& peer) {
    if (WSAEventSelect(client, nullptr, 0) != 0 || !setNonBlocking(client)) {
      closesocket(client);
      return nullptr;
    }
    return std::make_unique<winsockStream>(client, fromSockaddr(peer));
  }
};

std::unique_ptr<tcpListener> failListen(SOCKET s, const char* what, std::string* errorText) {
  if (errorText) *errorText = std::string(what) + ": Winsock error " + std::to_string(WSAGetLastError());
  if (s != INVALID_SOCKET) closesocket(s);
  return nullptr;
}

// Waits for a non-blocking connect to finish; false if it fails or the time runs out.
bool finishConnect(SOCKET s, std::chrono::milliseconds timeout) {
  if (!waitFor(s, readiness::write, steadyClock::now() + timeout)) return false;
  int problem = 0;
  int length = sizeof problem;
  return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&problem), &length) == 0 && problem == 0;
}

}  // namespace

std::unique_ptr<tcpListener> listenTcp(ipv4Address bindAddress, std::string* errorText) {
  if (!winsockReady()) return failListen(INVALID_SOCKET, "WSAStartup", errorText);
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return failListen(s, "socket", errorText);
  const BOOL on = TRUE;
  if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) != 0)
    return failListen(s, "SO_EXCLUSIVEADDRUSE", errorText);
  sockaddr_in local = toSockaddr(bindAddress);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return failListen(s, "bind", errorText);
  if (listen(s, listenBacklog) != 0) return failListen(s, "listen", errorText);
  int length = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) return failListen(s, "getsockname", errorText);
  const WSAEVENT acceptable = WSACreateEvent();
  const WSAEVENT stop = WSACreateEvent();
  if (acceptable == WSA_INVALID_EVENT || stop == WSA_INVALID_EVENT || WSAEventSelect(s, acceptable, FD_ACCEPT) != 0) {
    if (acceptable != WSA_INVALID_EVENT) WSACloseEvent(acceptable);
    if (stop != WSA_INVALID_EVENT) WSACloseEvent(stop);
    return failListen(s, "WSAEventSelect", errorText);
  }
  return std::make_unique<winsockListener>(s, ntohs(local.sin_port), acceptable, stop);
}

std::unique_ptr<tcpStream> connectTcp(ipv4Address peer, std::chrono::milliseconds timeout) {
  if (!winsockReady()) return nullptr;
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return nullptr;
  const sockaddr_in remote = toSockaddr(peer);
  if (!setNonBlocking(s)) {
    closesocket(s);
    return nullptr;
  }
  const int r = connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
  if (r != 0 && (!wouldBlock() || !finishConnect(s, timeout))) {
    closesocket(s);
    return nullptr;
  }
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return std::make_unique<winsockStream>(s, peer);
}
