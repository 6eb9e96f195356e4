#pragma once
// IPv4 TCP streams and a listener. POSIX sockets on the host, Winsock on Windows.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// An IPv4 endpoint: `bytes` in network order (127.0.0.1 is {127, 0, 0, 1}), `port` in host order.
struct ipv4Address {
  std::array<std::uint8_t, 4> bytes{};
  std::uint16_t port = 0;
};

// One connection. The deadline is absolute (steady clock) and covers every read and write that
// follows it; without one, calls block until the peer acts or the stream fails.
class tcpStream {
public:
  virtual ~tcpStream() = default;
  virtual bool readExact(void* out, std::size_t size) = 0;        // false on error, end of stream or deadline
  virtual bool writeAll(const void* data, std::size_t size) = 0;  // false on error or deadline
  virtual void setDeadline(std::chrono::steady_clock::time_point when) = 0;
  virtual void close() = 0;  // idempotent
  virtual ipv4Address remoteAddress() const = 0;
};

// How long a listener waits before it accepts again after the system ran short of descriptors,
// buffers or memory (or failed in a way it does not name): long enough not to spin, short enough
// that a phone is served as soon as the shortage passes.
inline constexpr std::chrono::milliseconds acceptShortagePause{100};

// A bound, listening socket. On Windows the port is bound exclusively, so a second process
// cannot listen on it while this one lives: the port doubles as the single-instance lock.
class tcpListener {
public:
  virtual ~tcpListener() = default;
  // The next connection. A failure on the way belongs to that one connection (a peer that reset
  // before it was accepted, a socket that could not be set up, a shortage of resources): its
  // socket is closed and accepting goes on, after `acceptShortagePause` for a shortage. Null
  // only once `close` was called.
  virtual std::unique_ptr<tcpStream> accept() = 0;
  virtual std::uint16_t port() const = 0;  // the bound port (useful after binding port 0)
  // Makes a blocked and every later `accept` return null; safe from another thread; idempotent.
  virtual void close() = 0;
};

// Null on failure, with a short English reason in `errorText` when given.
std::unique_ptr<tcpListener> listenTcp(ipv4Address bindAddress, std::string* errorText = nullptr);
// Null when the connection is refused, fails, or is not made within `timeout`.
std::unique_ptr<tcpStream> connectTcp(ipv4Address peer, std::chrono::milliseconds timeout);

}  // namespace platform
