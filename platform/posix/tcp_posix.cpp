// IPv4 TCP over POSIX sockets. Deadlines are enforced with poll before every transfer, so a
// silent peer cannot hold a read or a write past them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "platform/sockaddr.h"
#include "platform/tcp.h"

namespace platform {

namespace {

constexpr int listenBacklog = 16;
using steadyClock = std::chrono::steady_clock;

// Milliseconds poll may wait before `deadline`: -1 without one, 0 once it has passed.
int pollTimeout(std::optional<steadyClock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - steadyClock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events`; false on deadline or error.
bool waitFor(int fd, short events, std::optional<steadyClock::time_point> deadline) {
  for (;;) {
    if (deadline && steadyClock::now() >= *deadline) return false;
    pollfd p{fd, events, 0};
    const int timeout = pollTimeout(deadline);
    const int r = ::poll(&p, 1, timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      if (deadline) continue;  // re-checked at the top: poll may wake a little early
      return false;
    }
    return (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

bool setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

class posixStream final : public tcpStream {
public:
  posixStream(int fd, ipv4Address remote) : fd(fd), remote(remote) {}
  ~posixStream() override { ::close(fd); }

  bool readExact(void* out, std::size_t size) override {
    auto* at = static_cast<std::uint8_t*>(out);
    while (size > 0) {
      if (closed.load() || !waitFor(fd, POLLIN, deadline)) return false;
      const ssize_t n = ::recv(fd, at, size, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool writeAll(const void* data, std::size_t size) override {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      if (closed.load() || !waitFor(fd, POLLOUT, deadline)) return false;
      const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void setDeadline(steadyClock::time_point when) override { deadline = when; }

  // Shutdown rather than close, so a transfer blocked in another thread wakes and fails and the
  // descriptor number stays ours until the destructor.
  void close() override {
    if (!closed.exchange(true)) ::shutdown(fd, SHUT_RDWR);
  }

  ipv4Address remoteAddress() const override { return remote; }

private:
  int fd;
  ipv4Address remote;
  std::atomic<bool> closed{false};
  std::optional<steadyClock::time_point> deadline;
};

// A failed accept that concerns only the connection it was for: nothing was waiting after all,
// or the peer gave up or its route failed (errors Linux reports for the pending connection).
bool connectionLost(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case ENOPROTOOPT:
    case EOPNOTSUPP: return true;
    default: return false;
  }
}

// Closing from another thread: shutdown wakes a blocked poll, the descriptor is released by the
// destructor so accept never runs on a reused number. Any other failure (descriptors, buffers or
// memory exhausted above all) pauses and accepts again.
class posixListener final : public tcpListener {
public:
  posixListener(int fd, std::uint16_t boundPort) : fd(fd), boundPort(boundPort) {}
  ~posixListener() override { ::close(fd); }

  std::unique_ptr<tcpStream> accept() override {
    while (!closed.load()) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, -1);
      if (closed.load()) break;
      if (r < 0) {
        if (errno != EINTR) pause();
        continue;
      }
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const int client = ::accept(fd, reinterpret_cast<sockaddr*>(&peer), &length);
      if (client < 0) {
        if (!connectionLost(errno)) pause();
        continue;
      }
      if (!setNonBlocking(client)) {
        ::close(client);
        pause();
        continue;
      }
      try {
        return std::make_unique<posixStream>(client, fromSockaddr(peer));
      } catch (const std::bad_alloc&) {  // no memory for this connection: it is closed, a shortage
        ::close(client);
        pause();
      }
    }
    return nullptr;
  }

  std::uint16_t port() const override { return boundPort; }

  void close() override {
    if (!closed.exchange(true)) ::shutdown(fd, SHUT_RDWR);
  }

private:
  int fd;
  std::uint16_t boundPort;
  std::atomic<bool> closed{false};

  void pause() { std::this_thread::sleep_for(acceptShortagePause); }
};

std::unique_ptr<tcpListener> failListen(int fd, const char* what, std::string* errorText) {
  if (errorText) *errorText = std::string(what) + ": " + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return nullptr;
}

// Waits for a non-blocking connect to finish; false if it fails or the time runs out.
bool finishConnect(int fd, std::chrono::milliseconds timeout) {
  if (!waitFor(fd, POLLOUT, steadyClock::now() + timeout)) return false;
  int problem = 0;
  socklen_t length = sizeof problem;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &length) == 0 && problem == 0;
}

}  // namespace

std::unique_ptr<tcpListener> listenTcp(ipv4Address bindAddress, std::string* errorText) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failListen(-1, "socket", errorText);
  const int on = 1;
  // Lets a restarted receiver bind while old connections linger in TIME_WAIT; POSIX still
  // refuses a second live listener on the port.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local = toSockaddr(bindAddress);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return failListen(fd, "bind", errorText);
  if (::listen(fd, listenBacklog) != 0) return failListen(fd, "listen", errorText);
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    return failListen(fd, "getsockname", errorText);
  if (!setNonBlocking(fd)) return failListen(fd, "fcntl", errorText);
  return std::make_unique<posixListener>(fd, fromSockaddr(local).port);
}

std::unique_ptr<tcpStream> connectTcp(ipv4Address peer, std::chrono::milliseconds timeout) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  const sockaddr_in remote = toSockaddr(peer);
  if (!setNonBlocking(fd)) {
    ::close(fd);
    return nullptr;
  }
  const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
  if (r != 0 && (errno != EINPROGRESS || !finishConnect(fd, timeout))) {
    ::close(fd);
    return nullptr;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<posixStream>(fd, peer);
}

}  // namespace platform
