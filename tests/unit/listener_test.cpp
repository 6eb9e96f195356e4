// The listener as the receiver keeps it: open until the process ends, and accepting through a
// shortage of descriptors (made real by lowering the process's descriptor limit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "allocation_meter.h"
#include "platform/tcp.h"
#include "receiver/startup_steps.h"

using platform::listenTcp;
using receiving::receiver;

namespace {

using namespace std::chrono_literals;
using steadyClock = std::chrono::steady_clock;

// Lowers the descriptor limit to the lowest free descriptor, so that the next one fails with
// EMFILE; restores it on `lift` or at the end of the scope.
class descriptorShortage {
public:
  descriptorShortage() {
    getrlimit(RLIMIT_NOFILE, &saved);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowestFree);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(lowestFree);
    active = lowestFree >= 0 && setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~descriptorShortage() { lift(); }
  void lift() {
    if (active) setrlimit(RLIMIT_NOFILE, &saved);
    active = false;
  }
  bool active = false;

private:
  rlimit saved{};
};

TEST(posixListener, descriptorExhaustionPausesAndGoesOn) {
  auto listener = listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(listener);
  auto client = platform::connectTcp({{127, 0, 0, 1}, listener->port()}, 10s);
  ASSERT_TRUE(client);
  // The accepting thread exists before the shortage, and nothing but `accept` runs during it:
  // the sanitizers' own checks need descriptors too.
  std::atomic<bool> go{false}, done{false};
  std::unique_ptr<platform::tcpStream> stream;
  std::thread accepting([&] {
    while (!go.load()) std::this_thread::sleep_for(1ms);
    stream = listener->accept();
    done = true;
  });
  descriptorShortage shortage;
  const bool active = shortage.active;
  const bool exhausted = active && ::open("/dev/null", O_RDONLY) < 0;
  go = true;
  std::this_thread::sleep_for(600ms);
  const bool gaveUp = done.load();
  shortage.lift();
  accepting.join();
  ASSERT_TRUE(active);
  ASSERT_TRUE(exhausted);
  EXPECT_FALSE(gaveUp) << "accept returned while descriptors ran out";
  ASSERT_TRUE(stream) << "accepting stopped";
  ASSERT_TRUE(client->writeAll("x", 1));
  stream->setDeadline(steadyClock::now() + 5s);
  char byte = 0;
  EXPECT_TRUE(stream->readExact(&byte, 1));
  EXPECT_EQ(byte, 'x');
}

TEST(posixListener, noMemoryForAnAcceptedStreamCostsOnlyThatConnection) {
  auto listener = listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(listener);
  auto lost = platform::connectTcp({{127, 0, 0, 1}, listener->port()}, 10s);
  auto served = platform::connectTcp({{127, 0, 0, 1}, listener->port()}, 10s);
  ASSERT_TRUE(lost && served);
  std::unique_ptr<platform::tcpStream> stream;
  {
    allocationFailure noStream(0);  // the first connection's stream
    stream = listener->accept();
    EXPECT_TRUE(noStream.struck());
  }
  ASSERT_TRUE(stream) << "accepting stopped";
  char byte = 0;
  lost->setDeadline(steadyClock::now() + 5s);
  EXPECT_FALSE(lost->readExact(&byte, 1)) << "the connection without a stream is still open";
  ASSERT_TRUE(stream->writeAll("x", 1));
  served->setDeadline(steadyClock::now() + 5s);
  EXPECT_TRUE(served->readExact(&byte, 1));
  EXPECT_EQ(byte, 'x');
}

// Binding the port of a listener that is still open fails.
bool portClaimed(std::uint16_t port) { return listenTcp({{127, 0, 0, 1}, port}) == nullptr; }

// A real, bound listener whose accept fails at once, as Wine's did for a peer that reset.
class failingListener final : public platform::tcpListener {
public:
  explicit failingListener(std::unique_ptr<platform::tcpListener> bound) : bound(std::move(bound)) {}
  std::unique_ptr<platform::tcpStream> accept() override {
    if (!tried.exchange(true)) failed.set_value();
    return nullptr;
  }
  std::uint16_t port() const override { return bound->port(); }
  void close() override { bound->close(); }

  std::atomic<bool> tried{false};
  std::promise<void> failed;

private:
  std::unique_ptr<platform::tcpListener> bound;
};

// A listener task may use its receiver until the process ends.
receiver& lastingReceiver() {
  static receiver* const lasting = new receiver;
  return *lasting;
}

TEST(listenerTask, keepsThePortClaimedWhenItsTaskEnds) {
  auto bound = listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(bound);
  const std::uint16_t port = bound->port();
  auto listener = std::make_unique<failingListener>(std::move(bound));
  std::future<void> failed = listener->failed.get_future();
  receiving::startListening(lastingReceiver(), std::move(listener));
  ASSERT_EQ(failed.wait_for(10s), std::future_status::ready);
  const auto until = steadyClock::now() + 1s;  // the task's `serve` has long returned by then
  while (steadyClock::now() < until) {
    ASSERT_TRUE(portClaimed(port)) << "the port was released when the listener task ended";
    std::this_thread::sleep_for(50ms);
  }
}

TEST(listenerTask, noMemoryForItsThreadKeepsThePortClaimed) {
  auto bound = listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(bound);
  const std::uint16_t port = bound->port();
  receiver& r = lastingReceiver();
  {
    allocationFailure noThread(0);
    EXPECT_NO_THROW(receiving::startListening(r, std::move(bound)));
    EXPECT_TRUE(noThread.struck());
  }
  EXPECT_TRUE(portClaimed(port));
}

}  // namespace
