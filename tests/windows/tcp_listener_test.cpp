// The Winsock listener under hostile peers: connections reset before they are accepted (real,
// under Wine) and the failures that cannot be provoked (descriptor or buffer exhaustion, events
// that cannot be made), through the listener's replaceable Winsock calls.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/random.h"
#include "platform/tcp.h"
#include "platform/win32/tcp_calls_win32.h"
#include "receiver/listener.h"
#include "tests/unit/allocation_meter.h"
#include "tools/phone/exchange.h"

using platform::tcpStream;

namespace {

using namespace std::chrono_literals;
using steadyClock = std::chrono::steady_clock;

// A client socket that connects to `port` on 127.0.0.1 and closes abortively (a reset, as a
// suspended phone app does), before the listener has accepted it.
void connectAndReset(std::uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  linger abortive{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
  closesocket(s);
}

// Accepts on another thread, so that a listener that blocks instead of returning shows as a
// time-out rather than a hung test.
std::future<std::unique_ptr<tcpStream>> acceptLater(platform::tcpListener& listener) {
  return std::async(std::launch::async, [&listener] { return listener.accept(); });
}

TEST(winsockListener, aConnectionResetBeforeAcceptIsSkipped) {
  auto listener = platform::listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(listener);
  for (int i = 0; i < 8; ++i) connectAndReset(listener->port());
  auto good = platform::connectTcp({{127, 0, 0, 1}, listener->port()}, 10s);
  ASSERT_TRUE(good);
  const std::uint8_t hello = 42;
  ASSERT_TRUE(good->writeAll(&hello, 1));
  // The reset ones may still be accepted (their first read fails); the good one must come, and
  // without a shortage's pause for each of them (Wine fails their accept with WSAENOTCONN).
  const auto started = steadyClock::now();
  auto until = started + 20s;
  bool found = false;
  while (!found && steadyClock::now() < until) {
    auto next = acceptLater(*listener);
    ASSERT_EQ(next.wait_for(20s), std::future_status::ready) << "accept blocks with a good peer waiting";
    std::unique_ptr<tcpStream> accepted = next.get();
    ASSERT_TRUE(accepted) << "accepting stopped";
    accepted->setDeadline(steadyClock::now() + 2s);
    std::uint8_t got = 0;
    found = accepted->readExact(&got, 1) && got == hello;
  }
  EXPECT_TRUE(found);
  EXPECT_LT(steadyClock::now() - started, 4 * platform::acceptShortagePause) << "the listener paused for lost peers";
  listener->close();
}

TEST(winsockListener, servesAPhoneThroughAStreamOfResets) {
  auto listener = platform::listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(listener);
  const protocol::keyBytes key = platform::randomBytes(32);
  std::thread server([&] {
    receiving::serve(
        *listener, [&] { return key; },
        [](const protocol::keyBytes&, const protocol::message&) {
          return protocol::message{{"ok", "1"}};
        });
  });
  const platform::ipv4Address at{{127, 0, 0, 1}, listener->port()};
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10; ++i) connectAndReset(listener->port());
    phoneResult r = phoneRequest(at, key, R"({"op":"status"})", 20s);
    EXPECT_EQ(r.outcome, phoneOutcome::replied) << "round " << round;
  }
  listener->close();
  server.join();
}

// Stand-ins for the Winsock calls, each failing a set number of times before it behaves.
std::atomic<int> acceptFailures{0};
std::atomic<int> acceptError{0};
std::atomic<int> acceptCalls{0};
std::atomic<int> eventFailures{0};
std::atomic<int> selectFailures{0};

SOCKET WSAAPI failingAccept(SOCKET s, sockaddr* address, int* length) {
  ++acceptCalls;
  if (acceptFailures.fetch_sub(1) > 0) {
    WSASetLastError(acceptError.load());
    return INVALID_SOCKET;
  }
  return ::accept(s, address, length);
}

WSAEVENT WSAAPI failingCreateEvent() {
  if (eventFailures.fetch_sub(1) > 0) {
    WSASetLastError(WSA_NOT_ENOUGH_MEMORY);
    return WSA_INVALID_EVENT;
  }
  return WSACreateEvent();
}

// Fails only a connection's own selection, never the listener's FD_ACCEPT.
int WSAAPI failingEventSelect(SOCKET s, WSAEVENT e, long events) {
  if (events != FD_ACCEPT && selectFailures.fetch_sub(1) > 0) {
    WSASetLastError(WSAENOBUFS);
    return SOCKET_ERROR;
  }
  return WSAEventSelect(s, e, events);
}

class faultyWinsock : public ::testing::Test {
protected:
  void SetUp() override {
    acceptFailures = 0;
    acceptCalls = 0;
    eventFailures = 0;
    selectFailures = 0;
    listener = platform::listenTcp({{127, 0, 0, 1}, 0});
    ASSERT_TRUE(listener);
  }
  void TearDown() override {
    platform::installWinsockCalls(nullptr);
    if (listener) listener->close();
  }

  // Connects `count` clients with the system's own calls, then installs the stand-ins.
  std::vector<std::unique_ptr<tcpStream>> connectThenFail(int count) {
    std::vector<std::unique_ptr<tcpStream>> clients;
    for (int i = 0; i < count; ++i) clients.push_back(platform::connectTcp({{127, 0, 0, 1}, listener->port()}, 10s));
    static const platform::winsockCalls standIns{failingAccept, failingCreateEvent, failingEventSelect};
    platform::installWinsockCalls(&standIns);
    return clients;
  }

  // The next accepted connection, or null when accept returned nothing (or blocked) in time.
  std::unique_ptr<tcpStream> nextAccepted() {
    auto next = acceptLater(*listener);
    if (next.wait_for(20s) != std::future_status::ready) {
      listener->close();  // unblocks it, so the test can end
      return nullptr;
    }
    return next.get();
  }

  std::unique_ptr<platform::tcpListener> listener;
};

TEST_F(faultyWinsock, exhaustionPausesAndGoesOn) {
  for (int error : {WSAEMFILE, WSAENOBUFS}) {
    SCOPED_TRACE(error);
    auto clients = connectThenFail(1);
    acceptError = error;
    acceptFailures = 3;
    acceptCalls = 0;
    const auto started = steadyClock::now();
    EXPECT_TRUE(nextAccepted()) << "accepting stopped";
    EXPECT_GE(steadyClock::now() - started, 3 * platform::acceptShortagePause - 30ms) << "the loop spun";
    EXPECT_EQ(acceptCalls.load(), 4);
  }
}

TEST(winsockListener, aLostConnectionIsNotAShortage) {
  using platform::acceptSetback;
  const std::pair<int, acceptSetback> cases[] = {
      {WSAEWOULDBLOCK, acceptSetback::waiting},
      {WSAECONNRESET, acceptSetback::connectionLost},
      {WSAECONNABORTED, acceptSetback::connectionLost},
      {WSAENETRESET, acceptSetback::connectionLost},
      {WSAENOTCONN, acceptSetback::connectionLost},
      {WSAEINTR, acceptSetback::connectionLost},
      {WSAEMFILE, acceptSetback::shortage},
      {WSAENOBUFS, acceptSetback::shortage},
      {WSAEFAULT, acceptSetback::shortage},
  };
  for (const auto& [error, setback] : cases) EXPECT_EQ(platform::setbackOf(error), setback) << error;
}

TEST_F(faultyWinsock, aLostConnectionGoesOnAtOnce) {
  auto clients = connectThenFail(1);
  acceptError = WSAECONNABORTED;
  acceptFailures = 2;
  EXPECT_TRUE(nextAccepted()) << "accepting stopped";
}

TEST_F(faultyWinsock, aConnectionWhoseEventsCannotBeMadeIsClosedAndTheNextAccepted) {
  for (bool eventFails : {true, false}) {
    SCOPED_TRACE(eventFails ? "WSACreateEvent" : "WSAEventSelect");
    auto clients = connectThenFail(2);
    (eventFails ? eventFailures : selectFailures) = 1;
    std::unique_ptr<tcpStream> accepted = nextAccepted();
    ASSERT_TRUE(accepted) << "accepting stopped";
    // The first client's socket was closed by the listener: it reads the end of the stream.
    const auto waited = steadyClock::now();
    clients[0]->setDeadline(waited + 5s);
    std::uint8_t byte;
    EXPECT_FALSE(clients[0]->readExact(&byte, 1));
    EXPECT_LT(steadyClock::now() - waited, 4s) << "the first client's socket was left open";
    EXPECT_TRUE(clients[1]->writeAll("x", 1));
    accepted->setDeadline(steadyClock::now() + 5s);
    EXPECT_TRUE(accepted->readExact(&byte, 1));
    EXPECT_EQ(byte, 'x') << "the accepted connection is the second client's";
    platform::installWinsockCalls(nullptr);
  }
}

TEST_F(faultyWinsock, noMemoryForAnAcceptedStreamCostsOnlyThatConnection) {
  auto clients = connectThenFail(2);
  std::atomic<bool> struck{false};
  auto next = std::async(std::launch::async, [&] {
    allocationFailure noStream(0);  // the first connection's stream
    std::unique_ptr<tcpStream> accepted = listener->accept();
    struck = noStream.struck();
    return accepted;
  });
  ASSERT_EQ(next.wait_for(20s), std::future_status::ready) << "accepting stopped";
  std::unique_ptr<tcpStream> accepted = next.get();
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(struck);
  std::uint8_t byte;
  clients[0]->setDeadline(steadyClock::now() + 5s);
  EXPECT_FALSE(clients[0]->readExact(&byte, 1)) << "the connection without a stream is still open";
  EXPECT_TRUE(clients[1]->writeAll("x", 1));
  accepted->setDeadline(steadyClock::now() + 5s);
  EXPECT_TRUE(accepted->readExact(&byte, 1));
  EXPECT_EQ(byte, 'x');
}

}  // namespace
