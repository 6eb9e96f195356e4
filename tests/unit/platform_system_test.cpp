// TCP, interface enumeration, whole-file I/O and secret protection against the real system.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/interfaces.h"
#include "platform/protect.h"
#include "platform/random.h"
#include "platform/sha256.h"
#include "platform/sockaddr.h"
#include "platform/tcp.h"

using platform::error;
using platform::listenTcp;
using platform::protect;
using platform::readFile;
using platform::writeFile;

namespace {

using namespace std::chrono_literals;
using steadyClock = std::chrono::steady_clock;

// Port 0 lets the system pick a free port, which the tests then read from `port()`, so they do not
// collide with other programs or with each other.
constexpr platform::ipv4Address loopbackAnyPort{{127, 0, 0, 1}, 0};
// An upper limit for operations that should finish much sooner; it turns a hang into a failure
// without troubling a slow machine.
constexpr auto generous = 20s;

// Members stay null from the point where setting up failed, so a test has to check them before
// use.
struct connectedPair {
  std::unique_ptr<platform::tcpListener> listener;
  std::unique_ptr<platform::tcpStream> client;
  std::unique_ptr<platform::tcpStream> server;
};

// Uses EXPECT because ASSERT can only return from a void function. Failures are recorded here and
// the caller's own ASSERT stops the test.
connectedPair connectLoopback() {
  connectedPair p;
  std::string why;
  p.listener = listenTcp(loopbackAnyPort, &why);
  EXPECT_TRUE(p.listener) << why;
  if (!p.listener) return p;
  EXPECT_NE(p.listener->port(), 0);
  p.client = platform::connectTcp({{127, 0, 0, 1}, p.listener->port()}, 10s);
  EXPECT_TRUE(p.client);
  // Connecting before accepting works on one thread because the system completes the connection in
  // the listener's queue. Without a client, `accept` would wait for a connection that never comes,
  // hence the condition.
  if (p.client) p.server = p.listener->accept();
  EXPECT_TRUE(p.server);
  return p;
}

TEST(platformTcp, sockaddrHoldsTheAddressAndPortInNetworkOrder) {
  const platform::ipv4Address address{{10, 77, 0, 2}, 39681};
  const sockaddr_in s = platform::toSockaddr(address);
  EXPECT_EQ(s.sin_family, AF_INET);
  std::array<std::uint8_t, 6> wire{};
  std::memcpy(wire.data(), &s.sin_port, 2);
  std::memcpy(wire.data() + 2, &s.sin_addr, 4);
  EXPECT_EQ(wire, (std::array<std::uint8_t, 6>{0x9B, 0x01, 10, 77, 0, 2}));
  const platform::ipv4Address back = platform::fromSockaddr(s);
  EXPECT_EQ(back.bytes, address.bytes);
  EXPECT_EQ(back.port, address.port);
}

TEST(platformTcp, roundTripsOverLoopback) {
  auto p = connectLoopback();
  ASSERT_TRUE(p.server && p.client);
  p.client->setDeadline(steadyClock::now() + generous);
  p.server->setDeadline(steadyClock::now() + generous);
  EXPECT_EQ(p.server->remoteAddress().bytes, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));

  // Larger than the socket buffers, so both sides must make progress concurrently.
  const auto sent = platform::randomBytes(4 << 20);
  std::thread writer([&] { EXPECT_TRUE(p.client->writeAll(sent.data(), sent.size())); });
  std::vector<std::uint8_t> received(sent.size());
  EXPECT_TRUE(p.server->readExact(received.data(), received.size()));
  writer.join();
  EXPECT_EQ(received, sent);

  const char reply[] = "ok";
  ASSERT_TRUE(p.server->writeAll(reply, 2));
  char back[2] = {};
  ASSERT_TRUE(p.client->readExact(back, 2));
  EXPECT_EQ(std::string(back, 2), "ok");

  p.server->close();
  p.server->close();                           // idempotent
  EXPECT_FALSE(p.client->readExact(back, 1));  // end of stream
}

TEST(platformTcp, readFailsOnceTheDeadlinePasses) {
  auto p = connectLoopback();
  // `server` is set only when `client` is, so this check covers both.
  ASSERT_TRUE(p.server);
  const auto start = steadyClock::now();
  p.server->setDeadline(start + 200ms);
  char byte = 0;
  EXPECT_FALSE(p.server->readExact(&byte, 1));
  const auto waited = steadyClock::now() - start;
  // The bound is 10 ms below the deadline to allow for a timer that wakes slightly early.
  EXPECT_GE(waited, 190ms);
  EXPECT_LT(waited, generous);

  p.server->setDeadline(steadyClock::now() - 1s);  // already past: fails without waiting
  // A byte is sent so that data can be waiting: the expired deadline has to win even when the read
  // could be satisfied.
  ASSERT_TRUE(p.client->writeAll("x", 1));
  EXPECT_FALSE(p.server->readExact(&byte, 1));
}

TEST(platformTcp, writeFailsOnceTheDeadlinePassesWithAPeerThatDoesNotRead) {
  auto p = connectLoopback();
  ASSERT_TRUE(p.server);
  // The client stays open but never reads, so the 64 MiB cannot drain and only the deadline can
  // end the write.
  const std::vector<std::uint8_t> flood(64 << 20);  // far more than both socket buffers hold
  p.server->setDeadline(steadyClock::now() + 300ms);
  EXPECT_FALSE(p.server->writeAll(flood.data(), flood.size()));
}

TEST(platformTcp, closeFromAnotherThreadEndsABlockedRead) {
  auto p = connectLoopback();
  ASSERT_TRUE(p.server);
  std::thread reader([&] {
    char byte = 0;
    EXPECT_FALSE(p.server->readExact(&byte, 1));  // no deadline: only the close ends it
  });
  std::this_thread::sleep_for(50ms);  // not a race: the read fails whether or not it has started
  // Closing has to wake a read blocked in another thread; if it did not, the `join` below would
  // never return.
  p.server->close();
  reader.join();
}

TEST(platformTcp, acceptReturnsNullAfterClose) {
  auto listener = listenTcp(loopbackAnyPort);
  ASSERT_TRUE(listener);
  std::atomic<bool> returned{false};
  std::thread acceptor([&] {
    EXPECT_FALSE(listener->accept());
    returned = true;
  });
  std::this_thread::sleep_for(50ms);  // not a race: accept must return whether or not it has started
  listener->close();
  acceptor.join();
  EXPECT_TRUE(returned);
  // Closing is lasting: a later call also returns null instead of waiting.
  EXPECT_FALSE(listener->accept());
}

TEST(platformTcp, aBoundPortCannotBeListenedOnTwice) {
  auto first = listenTcp(loopbackAnyPort);
  ASSERT_TRUE(first);
  std::string why;
  // The second attempt has to name the port the first was given; asking for port 0 again would
  // simply succeed on another one.
  EXPECT_FALSE(listenTcp({{127, 0, 0, 1}, first->port()}, &why));
  EXPECT_FALSE(why.empty());
}

// The inner scope destroys the listener and so frees its port, which leaves a port number that was
// valid a moment ago and now has nobody behind it.
TEST(platformTcp, connectFailsWhenNobodyListens) {
  std::uint16_t port = 0;
  {
    auto listener = listenTcp(loopbackAnyPort);
    ASSERT_TRUE(listener);
    port = listener->port();
  }
  EXPECT_FALSE(platform::connectTcp({{127, 0, 0, 1}, port}, 10s));
}

TEST(platformInterfaces, includeLoopbackAsFourBytes) {
  const auto addresses = platform::interfaceAddresses();
  const auto loopback = std::find_if(addresses.begin(), addresses.end(), [](const platform::interfaceAddress& a) {
    return a.ip == std::vector<std::uint8_t>{127, 0, 0, 1};
  });
  ASSERT_NE(loopback, addresses.end());
  EXPECT_GE(loopback->prefixLength, 8);
  for (const auto& a : addresses) {
    EXPECT_TRUE(a.ip.size() == 4 || a.ip.size() == 16);
    // The prefix cannot be longer than the address: 32 bits for four bytes, 128 for sixteen.
    EXPECT_LE(a.prefixLength, static_cast<int>(a.ip.size() * 8));
  }
}

class platformFiles : public ::testing::Test {
protected:
  std::filesystem::path folder;
  void SetUp() override {
    const auto id = platform::randomBytes(8);
    folder = std::filesystem::temp_directory_path() /
             ("tallowick-files-" + std::to_string(id[0] | id[1] << 8 | id[2] << 16) + "-" +
              std::to_string(id[3] | id[4] << 8 | id[5] << 16));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

TEST_F(platformFiles, writeReadAndReplaceOverAnExistingFile) {
  const auto target = folder / "pairing";
  const auto fresh = folder / "pairing.new";
  const std::string binary("a\0b\r\n\xff", 6);
  ASSERT_FALSE(writeFile(target, "old contents that are longer"));
#ifndef _WIN32
  std::filesystem::permissions(target, std::filesystem::perms::all);
#endif
  ASSERT_FALSE(writeFile(target, binary));  // truncates
  std::string read;
  ASSERT_FALSE(readFile(target, read));
  EXPECT_EQ(read, binary);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

  ASSERT_FALSE(writeFile(fresh, "new"));
  ASSERT_FALSE(platform::replaceFile(fresh, target));
  ASSERT_FALSE(readFile(target, read));
  EXPECT_EQ(read, "new");
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(platformFiles, failuresAreErrorsOnAPath) {
  const auto missing = folder / "absent" / "file";
  const error written = writeFile(missing, "x");
  EXPECT_TRUE(written);
  EXPECT_TRUE(written.pathError);

  std::string read = "kept";
  const error opened = readFile(missing, read);
  EXPECT_TRUE(opened.pathError);
  // A failed read leaves the caller's string as it was.
  EXPECT_EQ(read, "kept");

  const error replaced = platform::replaceFile(folder / "absent-source", folder / "target");
  EXPECT_TRUE(replaced.pathError);
}

TEST_F(platformFiles, createNewFileNeverOpensANameThatIsTaken) {
  const auto file = folder / "model.bin-1.part";
  bool taken = true;
  ASSERT_FALSE(platform::createNewFile(file, taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  ASSERT_FALSE(writeFile(file, "theirs"));
  const error again = platform::createNewFile(file, taken);
  EXPECT_TRUE(again.pathError);
  EXPECT_TRUE(taken);
  std::string read;
  ASSERT_FALSE(readFile(file, read));
  EXPECT_EQ(read, "theirs");

  const error missing = platform::createNewFile(folder / "absent" / "file", taken);
  EXPECT_TRUE(missing.pathError);
  EXPECT_FALSE(taken);
}

TEST_F(platformFiles, handlesNonAsciiNames) {
  const auto file = folder / std::filesystem::path(u8"\u6a21\u578b-\u00e9.bin");
  ASSERT_FALSE(writeFile(file, "x"));
  std::string read;
  ASSERT_FALSE(readFile(file, read));
  EXPECT_EQ(read, "x");
}

TEST(platformProtect, roundTripsAndHidesTheData) {
  // The explicit length carries the embedded zero byte into the string; without it the secret
  // would end there.
  const std::string secret("\x01\x02 pairing key \x00\xff", 18);
  std::string blob;
  ASSERT_FALSE(protect(secret, platform::protectDirection::protect, blob));
  EXPECT_EQ(blob.find("pairing key"), std::string::npos);
  EXPECT_GT(blob.size(), secret.size());
  std::string back;
  ASSERT_FALSE(protect(blob, platform::protectDirection::unprotect, back));
  EXPECT_EQ(back, secret);
}

TEST(platformProtect, refusesGarbageAndAlteredBlobs) {
  std::string blob;
  ASSERT_FALSE(protect("secret", platform::protectDirection::protect, blob));
  auto altered = blob;
  altered[altered.size() - 1] ^= 0x01;  // inside the authentication tag on every body
  // Covers an empty input, text and zeros that were never a blob, one flipped bit, and a real blob
  // cut by one byte. Each has to fail without touching `out`.
  const std::string refused[] = {std::string(), std::string("not a blob"), std::string(200, '\0'), altered,
                                 blob.substr(0, blob.size() - 1)};
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(i);
    const std::string& bad = refused[i];
    std::string out = "kept";
    EXPECT_TRUE(protect(bad, platform::protectDirection::unprotect, out));
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
