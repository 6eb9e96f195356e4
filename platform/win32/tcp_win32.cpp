// IPv4 TCP over Winsock. Sockets are non-blocking and wait on Winsock events, which also carry
// the deadlines and a close from another thread. The listener binds with SO_EXCLUSIVEADDRUSE, so
// no other process can take over or share its port.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <new>
#include <optional>

#include "platform/sockaddr.h"
#include "platform/tcp.h"
#include "platform/win32/owned_handle_win32.h"
#include "platform/win32/tcp_calls_win32.h"

namespace platform {

namespace {

constexpr winsockCalls systemCalls{::accept, WSACreateEvent, WSAEventSelect};
std::atomic<const winsockCalls*> installedCalls{nullptr};

const winsockCalls& calls() {
  const winsockCalls* c = installedCalls.load();
  return c ? *c : systemCalls;
}

// As deep as the system allows: a handshake dropped from a full queue waits for the phone's
// retransmission (a second or more), while a queued one is admitted or refused in turn.
constexpr int listenBacklog = SOMAXCONN;
using steadyClock = std::chrono::steady_clock;

// Winsock is started once for the process and never cleaned up: sockets may live until exit.
bool winsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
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
  winsockStream(ownedSocket s, ipv4Address remote, ownedEvent network, ownedEvent stop)
      : s(std::move(s)), remote(remote), network(std::move(network)), stop(std::move(stop)) {}

  bool readExact(void* out, std::size_t size) override {
    return transferAll(static_cast<char*>(out), size,
                       [this](char* at, int chunk) { return recv(s.get(), at, chunk, 0); });
  }

  bool writeAll(const void* data, std::size_t size) override {
    // `send` only reads from `at`.
    return transferAll(const_cast<char*>(static_cast<const char*>(data)), size,
                       [this](char* at, int chunk) { return send(s.get(), at, chunk, 0); });
  }

  void setDeadline(steadyClock::time_point when) override { deadline = when; }

  // The socket handle stays valid until the destructor, so a transfer in another thread never
  // touches a reused handle.
  void close() override {
    if (!closed.exchange(true)) {
      shutdown(s.get(), SD_BOTH);
      WSASetEvent(stop.get());
    }
  }

  ipv4Address remoteAddress() const override { return remote; }

private:
  static constexpr std::size_t ioChunk = 1 << 20;
  ownedSocket s;
  ipv4Address remote;
  ownedEvent network;  // FD_READ, FD_WRITE and FD_CLOSE of `s`
  ownedEvent stop;     // set once by `close`
  std::optional<steadyClock::time_point> deadline;
  std::atomic<bool> closed{false};

  bool pastDeadline() const { return deadline && steadyClock::now() >= *deadline; }

  // Moves all `size` bytes at `at` with `once` (recv or send of up to one chunk), waiting
  // whenever Winsock says it would block. False on a close, the deadline, an error or the end of
  // the stream.
  template <typename transfer>
  bool transferAll(char* at, std::size_t size, const transfer& once) {
    while (size > 0) {
      if (closed.load() || pastDeadline()) return false;
      const int n = once(at, static_cast<int>(size > ioChunk ? ioChunk : size));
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

  // False when the stream was closed, the deadline passed or the wait failed.
  bool waitForNetwork() {
    const WSAEVENT events[] = {network.get(), stop.get()};
    const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, waitMilliseconds(deadline), FALSE);
    if (r == WSA_WAIT_TIMEOUT) return !pastDeadline();  // woke a little early: the caller retries
    if (r != WSA_WAIT_EVENT_0) return false;
    WSANETWORKEVENTS happened;
    return WSAEnumNetworkEvents(s.get(), network.get(), &happened) == 0;  // also resets `network`
  }
};

// Gives `s` its own events and wraps it; on failure (no events, no memory) all are closed.
std::unique_ptr<tcpStream> adoptStream(ownedSocket s, ipv4Address remote) {
  ownedEvent network(calls().createEvent());
  ownedEvent stop(calls().createEvent());
  if (!network || !stop || calls().eventSelect(s.get(), network.get(), FD_READ | FD_WRITE | FD_CLOSE) != 0)
    return nullptr;
  try {
    return std::make_unique<winsockStream>(std::move(s), remote, std::move(network), std::move(stop));
  } catch (const std::bad_alloc&) {  // no memory for this connection: it alone is lost
    return nullptr;
  }
}

// Accept waits on two events: the socket's FD_ACCEPT and `stop`, which `close` signals, so a
// blocked accept (or a pause) returns at once without closing the socket under it.
class winsockListener final : public tcpListener {
public:
  winsockListener(ownedSocket s, std::uint16_t boundPort, ownedEvent acceptable, ownedEvent stop)
      : s(std::move(s)), boundPort(boundPort), acceptable(std::move(acceptable)), stop(std::move(stop)) {}

  std::unique_ptr<tcpStream> accept() override {
    while (!closed.load()) {
      sockaddr_in peer{};
      int length = sizeof peer;
      ownedSocket client(calls().accept(s.get(), reinterpret_cast<sockaddr*>(&peer), &length));
      if (client) {
        if (std::unique_ptr<tcpStream> stream = adoptStream(std::move(client), fromSockaddr(peer))) return stream;
        pause();  // no events or no memory for it (the socket is closed): a shortage
        continue;
      }
      switch (setbackOf(WSAGetLastError())) {
        case acceptSetback::waiting:
          if (!awaitConnection()) pause();
          break;
        case acceptSetback::connectionLost: break;
        case acceptSetback::shortage: pause(); break;
      }
    }
    return nullptr;
  }

  std::uint16_t port() const override { return boundPort; }

  void close() override {
    if (!closed.exchange(true)) WSASetEvent(stop.get());
  }

private:
  ownedSocket s;
  std::uint16_t boundPort;
  ownedEvent acceptable;
  ownedEvent stop;
  std::atomic<bool> closed{false};

  // False when the wait itself failed; true when a connection may be waiting or `stop` was set.
  bool awaitConnection() {
    // Selecting again signals at once for a connection already waiting: the edge-triggered
    // FD_ACCEPT alone was seen to be missed under load (Wine), leaving a phone in the backlog.
    WSAResetEvent(acceptable.get());
    if (calls().eventSelect(s.get(), acceptable.get(), FD_ACCEPT) != 0) return false;
    const WSAEVENT events[] = {acceptable.get(), stop.get()};
    const DWORD r = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
    return r == WSA_WAIT_EVENT_0 || r == WSA_WAIT_EVENT_0 + 1;
  }

  void pause() {
    const WSAEVENT stopping = stop.get();
    WSAWaitForMultipleEvents(1, &stopping, FALSE, static_cast<DWORD>(acceptShortagePause.count()), FALSE);
  }
};

// The socket, if any, is closed by its owner after the error is read.
std::unique_ptr<tcpListener> failListen(const char* what, std::string* errorText) {
  if (errorText) *errorText = std::string(what) + ": Winsock error " + std::to_string(WSAGetLastError());
  return nullptr;
}

}  // namespace

acceptSetback setbackOf(int wsaError) {
  switch (wsaError) {
    case WSAEWOULDBLOCK: return acceptSetback::waiting;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAENOTCONN:  // Wine's answer for a peer that reset before it was accepted
    case WSAEINTR: return acceptSetback::connectionLost;
    default:  // WSAEMFILE, WSAENOBUFS and whatever else a hostile network brings about
      return acceptSetback::shortage;
  }
}

std::unique_ptr<tcpListener> listenTcp(ipv4Address bindAddress, std::string* errorText) {
  if (!winsockReady()) return failListen("WSAStartup", errorText);
  ownedSocket s(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!s) return failListen("socket", errorText);
  const BOOL on = TRUE;
  if (setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) != 0)
    return failListen("SO_EXCLUSIVEADDRUSE", errorText);
  sockaddr_in local = toSockaddr(bindAddress);
  if (bind(s.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return failListen("bind", errorText);
  if (listen(s.get(), listenBacklog) != 0) return failListen("listen", errorText);
  int length = sizeof local;
  if (getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
    return failListen("getsockname", errorText);
  ownedEvent acceptable(WSACreateEvent());
  ownedEvent stop(WSACreateEvent());
  if (!acceptable || !stop || WSAEventSelect(s.get(), acceptable.get(), FD_ACCEPT) != 0)
    return failListen("WSAEventSelect", errorText);
  return std::make_unique<winsockListener>(std::move(s), fromSockaddr(local).port, std::move(acceptable),
                                           std::move(stop));
}

std::unique_ptr<tcpStream> connectTcp(ipv4Address peer, std::chrono::milliseconds timeout) {
  if (!winsockReady()) return nullptr;
  ownedSocket s(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!s) return nullptr;
  const sockaddr_in remote = toSockaddr(peer);
  if (!setNonBlocking(s.get())) return nullptr;
  const int r = connect(s.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
  if (r != 0 && (!wouldBlock() || !connectFinished(s.get(), timeout))) return nullptr;
  const BOOL on = TRUE;
  setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return adoptStream(std::move(s), peer);
}

void installWinsockCalls(const winsockCalls* c) { installedCalls.store(c); }

}  // namespace platform
