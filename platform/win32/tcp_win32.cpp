// IPv4 TCP over Winsock. Sockets are non-blocking and wait on Winsock events, which also carry
// the deadlines and a close from another thread. The listener binds with SO_EXCLUSIVEADDRUSE, so
// no other process can take over or share its port.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstring>
#include <new>
#include <optional>

#include "platform/tcp.h"
#include "platform/win32/tcp_calls_win32.h"

namespace {

constexpr winsockCalls systemCalls{::accept, WSACreateEvent, WSAEventSelect};
std::atomic<const winsockCalls*> installedCalls{nullptr};

const winsockCalls& calls() {
  const winsockCalls* c = installedCalls.load();
  return c ? *c : systemCalls;
}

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

// Waits for a non-blocking connect to finish within `timeout`: a failed connect shows in the
// exception set, a completed one in the write set.
bool connectFinished(SOCKET s, std::chrono::milliseconds timeout) {
  const auto deadline = steadyClock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - steadyClock::now()).count();
    if (left <= 0) return false;
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval wait{static_cast<long>(left / 1'000'000), static_cast<long>(left % 1'000'000)};
    const int r = select(0, nullptr, &ready, &failed, &wait);
    if (r == SOCKET_ERROR) return false;
    if (r == 0) continue;
    int problem = 0;
    int length = sizeof problem;
    return FD_ISSET(s, &failed) == 0 &&
           getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&problem), &length) == 0 && problem == 0;
  }
}

bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

// Milliseconds to wait before `deadline`: WSA_INFINITE without one, 0 once it has passed.
DWORD waitMilliseconds(std::optional<steadyClock::time_point> deadline) {
  if (!deadline) return WSA_INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - steadyClock::now()).count();
  if (left <= 0) return 0;
  return left >= static_cast<long long>(WSA_INFINITE) ? WSA_INFINITE - 1 : static_cast<DWORD>(left);
}

// Every transfer is tried first and waited for only when Winsock says it would block, which is
// what re-arms the socket's edge-triggered FD_READ and FD_WRITE events. `stop`, set by `close`,
// wakes a wait in another thread: Winsock's shutdown alone does not.
class winsockStream final : public tcpStream {
public:
  winsockStream(SOCKET s, ipv4Address remote, WSAEVENT network, WSAEVENT stop)
      : s(s), remote(remote), network(network), stop(stop) {}
  ~winsockStream() override {
    closesocket(s);
    WSACloseEvent(network);
    WSACloseEvent(stop);
  }

  bool readExact(void* out, std::size_t size) override {
    auto* at = static_cast<char*>(out);
    while (size > 0) {
      if (closed.load() || pastDeadline()) return false;
      const int n = recv(s, at, static_cast<int>(size > ioChunk ? ioChunk : size), 0);
      if (n == SOCKET_ERROR && wouldBlock()) {
        if (!waitForNetwork()) return false;
        continue;
      }
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool writeAll(const void* data, std::size_t size) override {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
      if (closed.load() || pastDeadline()) return false;
      const int n = send(s, at, static_cast<int>(size > ioChunk ? ioChunk : size), 0);
      if (n == SOCKET_ERROR && wouldBlock()) {
        if (!waitForNetwork()) return false;
        continue;
      }
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void setDeadline(steadyClock::time_point when) override { deadline = when; }

  // The socket handle stays valid until the destructor, so a transfer in another thread never
  // touches a reused handle.
  void close() override {
    if (!closed.exchange(true)) {
      shutdown(s, SD_BOTH);
      WSASetEvent(stop);
    }
  }

  ipv4Address remoteAddress() const override { return remote; }

private:
  static constexpr std::size_t ioChunk = 1 << 20;
  SOCKET s;
  ipv4Address remote;
  WSAEVENT network;  // FD_READ, FD_WRITE and FD_CLOSE of `s`
  WSAEVENT stop;     // set once by `close`
  std::optional<steadyClock::time_point> deadline;
  std::atomic<bool> closed{false};

  bool pastDeadline() const { return deadline && steadyClock::now() >= *deadline; }

  // False when the stream was closed, the deadline passed or the wait failed.
  bool waitForNetwork() {
    const WSAEVENT events[] = {network, stop};
    const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, waitMilliseconds(deadline), FALSE);
    if (r == WSA_WAIT_TIMEOUT) return !pastDeadline();  // woke a little early: the caller retries
    if (r != WSA_WAIT_EVENT_0) return false;
    WSANETWORKEVENTS happened;
    return WSAEnumNetworkEvents(s, network, &happened) == 0;  // also resets `network`
  }
};

// Gives `s` its own events and wraps it; closes it on failure (no events, no memory).
std::unique_ptr<tcpStream> adoptStream(SOCKET s, ipv4Address remote) {
  const WSAEVENT network = calls().createEvent();
  const WSAEVENT stop = calls().createEvent();
  if (network == WSA_INVALID_EVENT || stop == WSA_INVALID_EVENT ||
      calls().eventSelect(s, network, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    if (network != WSA_INVALID_EVENT) WSACloseEvent(network);
    if (stop != WSA_INVALID_EVENT) WSACloseEvent(stop);
    closesocket(s);
    return nullptr;
  }
  try {
    return std::make_unique<winsockStream>(s, remote, network, stop);
  } catch (const std::bad_alloc&) {  // no memory for this connection: it alone is lost
    WSACloseEvent(network);
    WSACloseEvent(stop);
    closesocket(s);
    return nullptr;
  }
}

// What a failed accept means: nothing is waiting yet, the one connection was lost (the peer reset
// or gave up before it was accepted: go on at once), or anything else, above all descriptors or
// buffers exhausted (go on after a pause, so the loop does not spin while the shortage lasts).
enum class acceptSetback { waiting, connectionLost, shortage };

acceptSetback setbackOf(int wsaError) {
  switch (wsaError) {
    case WSAEWOULDBLOCK:
      return acceptSetback::waiting;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAEINTR:
      return acceptSetback::connectionLost;
    default:  // WSAEMFILE, WSAENOBUFS and whatever else a hostile network brings about
      return acceptSetback::shortage;
  }
}

// Accept waits on two events: the socket's FD_ACCEPT and `stop`, which `close` signals, so a
// blocked accept (or a pause) returns at once without closing the socket under it.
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
    while (!closed.load()) {
      sockaddr_in peer{};
      int length = sizeof peer;
      const SOCKET client = calls().accept(s, reinterpret_cast<sockaddr*>(&peer), &length);
      if (client != INVALID_SOCKET) {
        if (std::unique_ptr<tcpStream> stream = adoptStream(client, fromSockaddr(peer))) return stream;
        pause();  // no events or no memory for it (the socket is closed): a shortage
        continue;
      }
      switch (setbackOf(WSAGetLastError())) {
        case acceptSetback::waiting:
          if (!awaitConnection()) pause();
          break;
        case acceptSetback::connectionLost:
          break;
        case acceptSetback::shortage:
          pause();
          break;
      }
    }
    return nullptr;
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

  // False when the wait itself failed; true when a connection may be waiting or `stop` was set.
  bool awaitConnection() {
    // Selecting again signals at once for a connection already waiting: the edge-triggered
    // FD_ACCEPT alone was seen to be missed under load (Wine), leaving a phone in the backlog.
    WSAResetEvent(acceptable);
    if (calls().eventSelect(s, acceptable, FD_ACCEPT) != 0) return false;
    const WSAEVENT events[] = {acceptable, stop};
    const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
    return r == WSA_WAIT_EVENT_0 || r == WSA_WAIT_EVENT_0 + 1;
  }

  void pause() { WSAWaitForMultipleEvents(1, &stop, FALSE, static_cast<DWORD>(acceptShortagePause.count()), FALSE); }
};

std::unique_ptr<tcpListener> failListen(SOCKET s, const char* what, std::string* errorText) {
  if (errorText) *errorText = std::string(what) + ": Winsock error " + std::to_string(WSAGetLastError());
  if (s != INVALID_SOCKET) closesocket(s);
  return nullptr;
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
  if (r != 0 && (!wouldBlock() || !connectFinished(s, timeout))) {
    closesocket(s);
    return nullptr;
  }
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return adoptStream(s, peer);
}

void installWinsockCalls(const winsockCalls* c) { installedCalls.store(c); }
