// The request channel end to end over loopback, driven by a client that builds its own frames,
// and `serve`'s admission and slot rules.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "allocation_meter.h"
#include "platform/aes_gcm.h"
#include "protocol/json.h"
#include "platform/random.h"
#include "receiver/listener.h"
#include "protocol/frame.h"
#include "receiver/handler.h"
#include "receiver/ipv4.h"
#include "tools/phone/exchange.h"

using platform::randomBytes;
using platform::tcpStream;
using protocol::challengeBytes;
using protocol::keyBytes;
using protocol::message;
using receiving::ipv4Bytes;

namespace {

using namespace std::chrono_literals;
using steadyClock = std::chrono::steady_clock;

// How long the client waits for the receiver to act. A receiver that should have closed but
// waits instead shows up as `silent` once this has passed.
constexpr auto clientWait = 8s;
// Upper bound for things that must happen sooner or later; a passing test ends its wait as soon as
// they do, so a long bound costs time only on failure.
constexpr auto generous = 30s;

// Start-up hands the receiver's key source and request handler to `serve`.
static_assert(std::is_invocable_r_v<keyBytes, decltype(&receiving::receiver::keySource), receiving::receiver&>);
static_assert(std::is_invocable_r_v<message, decltype(&receiving::handle), receiving::receiver&, const keyBytes&,
                                    const protocol::request&>);

// Records what reached the handler and answers with the request's op.
struct recordingHandler {
  // Guards the count and the last request and key, which connection tasks write. A test that reads
  // last or lastKey directly has to hold it.
  std::mutex mutex;
  std::chrono::milliseconds delay{0};  // how long handling takes
  int calls = 0;
  message last;
  keyBytes lastKey;

  message operator()(const keyBytes& key, const message& request) {
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    last = request;
    lastKey = key;
    // Sleeps with the mutex held, after the call has been counted: count() then waits until the
    // handling is over, and requests on several connections are handled one after another.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return {{"handled", protocol::field(request, "op")}};
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

// `serve` on 127.0.0.1 with an ephemeral port, stopped by closing the listener.
class servedChannel {
public:
  // The key exists before the server thread starts, so the first connection already finds it. If
  // listening fails, listener stays null and no thread runs, which is why tests assert the
  // listener first.
  explicit servedChannel(protocol::channelLimits limits = {}) : key(randomBytes(32)) {
    listener = platform::listenTcp({{127, 0, 0, 1}, 0});
    if (!listener) return;
    // The limits are captured by value because the parameter is gone once the constructor returns,
    // while the thread goes on using them. The thread also holds this, so the object must not
    // move.
    server = std::thread([this, limits] {
      receiving::serve(
          *listener, [this] { return currentKey(); },
          [this](const keyBytes& k, const message& r) { return handler(k, r); }, limits);
    });
  }
  ~servedChannel() {
    // Closing the listener makes serve return once its running connections have ended. The join
    // has to follow before the handler, the key and the listener are destroyed, since the thread
    // uses all three.
    if (listener) listener->close();
    if (server.joinable()) server.join();
  }
  keyBytes currentKey() {
    // The server reads the key while a test may be replacing it through setKey, so both take the
    // lock and the caller gets its own copy.
    std::lock_guard<std::mutex> lock(keyMutex);
    return key;
  }
  void setKey(keyBytes k) {
    std::lock_guard<std::mutex> lock(keyMutex);
    key = std::move(k);
  }
  // Port 0 was asked for, so the real port is known only from the listener, which must not be null
  // here.
  platform::ipv4Address address() const { return {{127, 0, 0, 1}, listener->port()}; }

  recordingHandler handler;
  std::unique_ptr<platform::tcpListener> listener;

private:
  std::mutex keyMutex;
  keyBytes key;
  std::thread server;
};

// A reply frame arrived, the connection ended before the client's wait was over, or the wait ran
// out with nothing decided.
enum class ending { replied, closed, silent };

struct received {
  ending how = ending::closed;
  message reply;
};

// One connection as a phone sees it, with full control of the bytes sent.
struct testClient {
  std::unique_ptr<tcpStream> stream;
  challengeBytes challenge{};
  // False both when connecting failed and when the receiver closed before sending a whole
  // challenge. Tests check it before sending, because stream is null after a failed connect.
  bool challenged = false;

  explicit testClient(const platform::ipv4Address& to) {
    stream = platform::connectTcp(to, 10s);
    if (!stream) return;
    // Bounds the wait for the challenge, so a receiver that accepts and then says nothing cannot
    // hang the test.
    stream->setDeadline(steadyClock::now() + clientWait);
    challenged = stream->readExact(challenge.data(), challenge.size());
  }

  bool send(const std::vector<std::uint8_t>& bytes) { return stream->writeAll(bytes.data(), bytes.size()); }

  // Reads one reply frame and opens it with `key`.
  received awaitReply(const keyBytes& key) {
    auto waitEnds = steadyClock::now() + clientWait;
    stream->setDeadline(waitEnds);
    // A failed read does not say why it failed, so the clock decides. With the 8 s wait, a
    // connection closed after 300 ms counts as closed, while a read that fails at 8 s because the
    // client's own deadline passed counts as silent.
    auto ended = [&] { return received{steadyClock::now() < waitEnds ? ending::closed : ending::silent, {}}; };
    std::uint8_t field[protocol::lengthFieldSize];
    if (!stream->readExact(field, sizeof field)) return ended();
    std::vector<std::uint8_t> body(protocol::decodeLength(field));
    if (!stream->readExact(body.data(), body.size())) return ended();
    auto cipher = platform::aesGcm::create(key);
    // Opened with this connection's challenge and the reply direction, so a reply sealed for
    // another connection or as a request fails the expectation below.
    auto plain = protocol::openBody(*cipher, challenge, protocol::frameDirection::reply, body);
    // From here on the result is replied, even if the body does not open; the reply message then
    // stays empty.
    received r{ending::replied, {}};
    EXPECT_TRUE(plain) << "the reply does not open under the key and challenge";
    if (plain) {
      std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
      EXPECT_TRUE(protocol::decodeMessage(text, r.reply));
    }
    return r;
  }
};

std::vector<std::uint8_t> sealed(const keyBytes& key, const challengeBytes& challenge, std::string_view plaintext,
                                 protocol::frameDirection direction = protocol::frameDirection::request) {
  // The caller chooses key, challenge and direction freely, which lets the tests build frames that
  // are well formed yet sealed for the wrong connection, key or side.
  auto cipher = platform::aesGcm::create(key);
  return *protocol::sealFrame(*cipher, challenge, direction, plaintext);
}

std::vector<std::uint8_t> lengthOnly(std::uint32_t length) {
  std::vector<std::uint8_t> field(protocol::lengthFieldSize);
  protocol::encodeLength(length, field.data());
  return field;
}

// A JSON request whose sealed body is exactly `bodyLength` bytes.
std::string requestOfBodyLength(const std::string& op, std::size_t bodyLength) {
  std::string head = "{\"op\":\"" + op + "\",\"value\":\"";
  std::string tail = "\"}";
  // minFrameLength is what sealing adds, 28 bytes for nonce and tag. For "text" and 131,072 the
  // plaintext is 131,044 bytes; the head takes 22 and the tail 2, which leaves 131,020 filler
  // letters. bodyLength must cover all these parts, or the unsigned subtraction wraps.
  std::size_t plain = bodyLength - protocol::minFrameLength;
  return head + std::string(plain - head.size() - tail.size(), 'a') + tail;
}


TEST(channelAdmission, admitsOnlyPrivateAndLoopbackPeers) {
  struct peer {
    ipv4Bytes ip;
    bool admitted;
  } peers[] = {
      {{127, 0, 0, 1}, true},      {{127, 255, 255, 254}, true},  {{10, 1, 2, 3}, true},     {{172, 16, 0, 1}, true},
      {{172, 31, 255, 255}, true}, {{192, 168, 0, 1}, true},      {{169, 254, 1, 1}, false}, {{8, 8, 8, 8}, false},
      {{172, 32, 0, 1}, false},    {{172, 15, 255, 255}, false},  {{100, 64, 0, 1}, false},  {{192, 169, 0, 1}, false},
      {{0, 0, 0, 0}, false},       {{255, 255, 255, 255}, false}, {{224, 0, 0, 1}, false},
  };
  for (const peer& p : peers)
    EXPECT_EQ(receiving::admitPeer({p.ip, 5000}), p.admitted) << receiving::dottedDecimal(p.ip);
}

// What `serve` did to one accepted connection.
struct connectionLog {
  std::mutex mutex;
  std::size_t written = 0;
  bool closed = false;
};

// A connection from any address whose peer sends nothing.
class fakeStream final : public tcpStream {
public:
  fakeStream(ipv4Bytes from, std::shared_ptr<connectionLog> log) : from(from), log(std::move(log)) {}
  // The peer appears gone at the first read, so an admitted connection ends right after its
  // challenge and the bytes written are either none or one challenge.
  bool readExact(void*, std::size_t) override { return false; }
  bool writeAll(const void*, std::size_t size) override {
    std::lock_guard<std::mutex> lock(log->mutex);
    log->written += size;
    return true;
  }
  void setDeadline(steadyClock::time_point) override {}
  void close() override {
    std::lock_guard<std::mutex> lock(log->mutex);
    log->closed = true;
  }
  platform::ipv4Address remoteAddress() const override { return {from, 40000}; }

private:
  ipv4Bytes from;
  // Shared with the test, because serve owns the stream and the log has to be readable after the
  // stream is destroyed.
  std::shared_ptr<connectionLog> log;
};

// Hands out queued connections, then fails.
class fakeListener final : public platform::tcpListener {
public:
  std::deque<std::unique_ptr<tcpStream>> queue;
  std::unique_ptr<tcpStream> accept() override {
    // An empty queue reads as a failed accept, which ends serve's loop; this is how serveFakes
    // comes to return.
    if (queue.empty()) return nullptr;
    auto next = std::move(queue.front());
    queue.pop_front();
    return next;
  }
  std::uint16_t port() const override { return 0; }
  void close() override { queue.clear(); }
};

struct fakeServeResult {
  // In the order of the peers given, so an index in a test names the same connection in both
  // lists.
  std::vector<std::shared_ptr<connectionLog>> logs;
  int keyReads = 0;
};

// With `failingKeyCopies`, that many key reads run out of memory while they copy the key.
fakeServeResult serveFakes(const std::vector<ipv4Bytes>& peers, std::size_t keySize, int failingKeyCopies = 0,
                           const platform::threadStarter& startTaskThread = platform::startThread) {
  fakeServeResult result;
  fakeListener listener;
  for (const ipv4Bytes& ip : peers) {
    result.logs.push_back(std::make_shared<connectionLog>());
    listener.queue.push_back(std::make_unique<fakeStream>(ip, result.logs.back()));
  }
  // Atomic because connections may read the key on threads of their own.
  std::atomic<int> keyReads{0};
  receiving::serve(
      listener,
      [&] {
        const keyBytes key = randomBytes(keySize);
        // The count is taken before the comparison and covers failed reads too. With one failing
        // copy, read 0 goes on to fail and read 1 returns the key; with none, every read returns
        // here.
        if (keyReads++ >= failingKeyCopies) return key;
        // Armed only after randomBytes has made the key, so the next allocation on this thread is
        // the copy below. With no passes it throws std::bad_alloc, and the destructor disarms the
        // thread.
        allocationFailure copyFails(0);
        return keyBytes(key);
      },
      [](const keyBytes&, const message&) { return message{}; }, {}, startTaskThread);
  result.keyReads = keyReads;
  return result;
}

TEST(channelServe, refusedPeersGetNoChallengeAndAdmittedOnesReadTheKeyOnce) {
  fakeServeResult r = serveFakes({{169, 254, 1, 1}, {8, 8, 8, 8}, {127, 0, 0, 1}, {10, 0, 0, 2}}, 32);
  // Only the two admitted peers cost a key read; the refused ones are turned away before it.
  EXPECT_EQ(r.keyReads, 2);
  for (std::size_t i = 0; i < r.logs.size(); ++i) {
    EXPECT_TRUE(r.logs[i]->closed) << i;
    EXPECT_EQ(r.logs[i]->written, i < 2 ? 0u : protocol::challengeSize) << i;
  }
}

TEST(channelServe, aTaskThatCannotStartClosesItsConnectionAndGivesItsSlotBack) {
  // More failures than slots: a slot kept by a failed start would refuse the last connection.
  int failures = 20;
  const platform::threadStarter failing = [&failures](std::thread& thread, std::function<void()> task) {
    // The counter starts at 20, so calls 1 to 20 see 20 down to 1 and report failure without
    // running the task. Call 21 sees 0 and starts a real thread.
    return failures-- <= 0 && platform::startThread(thread, std::move(task));
  };
  fakeServeResult r = serveFakes(std::vector<ipv4Bytes>(21, {127, 0, 0, 1}), 32, 0, failing);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_TRUE(r.logs[i]->closed) << i;
    EXPECT_EQ(r.logs[i]->written, 0u) << i;
  }
  EXPECT_EQ(r.logs[20]->written, protocol::challengeSize) << "the connection after the failures is served";
  // A connection whose task never started has not read the key either.
  EXPECT_EQ(r.keyReads, 1);
}

TEST(channelServe, noMemoryForTheKeyCopyClosesOnlyThatConnection) {
  fakeServeResult r = serveFakes(std::vector<ipv4Bytes>(3, {127, 0, 0, 1}), 32, 1);
  // The failed read counts as well, so three connections make three reads.
  EXPECT_EQ(r.keyReads, 3);
  // The connections run side by side, so which of them meets the failing copy is not fixed; the
  // test counts the unserved ones instead of naming an index.
  int unserved = 0;
  for (const auto& log : r.logs) {
    EXPECT_TRUE(log->closed);
    if (log->written == 0) ++unserved;
    else EXPECT_EQ(log->written, protocol::challengeSize);
  }
  EXPECT_EQ(unserved, 1);
}

TEST(channelServe, anUnusableKeyClosesBeforeTheChallenge) {
  // 16 bytes would do for AES-128, yet the connection has to end without even a challenge.
  fakeServeResult r = serveFakes({{127, 0, 0, 1}}, 16);
  EXPECT_TRUE(r.logs[0]->closed);
  EXPECT_EQ(r.logs[0]->written, 0u);
}

TEST(channelServe, returnsOnceTheListenerClosesAndRunningConnectionsEnd) {
  auto listener = platform::listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(listener);
  keyBytes key = randomBytes(32);
  // entered tells the test that the request is inside the handler, and release lets the handler go
  // on. Together they hold one connection open for as long as the test needs it.
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  auto served = std::async(std::launch::async, [&] {
    receiving::serve(
        *listener, [&] { return key; },
        [&](const keyBytes&, const message&) {
          entered.set_value();
          released.wait();
          return message{{"late", "1"}};
        });
  });
  testClient c({{127, 0, 0, 1}, listener->port()});
  ASSERT_TRUE(c.challenged);
  ASSERT_TRUE(c.send(sealed(key, c.challenge, R"({"op":"status"})")));
  // Without this wait the listener could close before the request reached the handler, and the
  // test would not show what happens to a running connection.
  entered.get_future().wait();
  listener->close();
  // A timeout is the wanted result: serve must still be waiting for the connection that the
  // handler holds.
  EXPECT_EQ(served.wait_for(200ms), std::future_status::timeout) << "serve left a connection running";
  release.set_value();
  // The connection outlives the listener, so its reply still arrives, and only then may serve
  // return.
  received r = c.awaitReply(key);
  EXPECT_EQ(r.how, ending::replied);
  EXPECT_EQ(r.reply, (message{{"late", "1"}}));
  EXPECT_EQ(served.wait_for(generous), std::future_status::ready);
}

struct frameCase {
  const char* name;
  // A function and not ready bytes, because the key and the challenge are known only once the
  // case's connection is open.
  std::function<std::vector<std::uint8_t>(const keyBytes& key, const challengeBytes& challenge)> frame;
  bool replied;
  message seen = {};  // what the handler received, when replied
};

// The position counts from the start of the whole frame. For the plaintext {} that is 4 bytes of
// length, 12 of nonce, 2 of ciphertext and 16 of tag, so 4 hits the nonce, 16 the ciphertext and
// 31 the tag.
std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> frame, std::size_t at) {
  frame[at] ^= 0x01;
  return frame;
}

TEST(channelExchange, acceptsOnlyWellSealedJsonObjectsOfStrings) {
  // The text is captured by value, since the returned function runs long after this call has
  // ended.
  auto json = [](std::string text) {
    return [text](const keyBytes& k, const challengeBytes& c) { return sealed(k, c, text); };
  };
  frameCase cases[] = {
      {"a status request", json(R"({"op":"status","lang":"de"})"), true, {{"op", "status"}, {"lang", "de"}}},
      {"a null member reads as empty", json(R"({"op":"text","token":null})"), true, {{"op", "text"}, {"token", ""}}},
      {"the bare literal null is an empty request", json("null"), true, {}},
      {"the last of two equal names wins", json(R"({"op":"begin","op":"key"})"), true, {{"op", "key"}}},
      {"names are case-sensitive", json(R"({"Op":"x","op":"y"})"), true, {{"Op", "x"}, {"op", "y"}}},
      {"a number value", json(R"({"op":"text","value":5})"), false},
      {"a boolean value", json(R"({"op":true})"), false},
      {"an array value", json(R"({"op":["text"]})"), false},
      {"an object value", json(R"({"op":{"a":"b"}})"), false},
      {"a top-level array", json(R"(["op"])"), false},
      {"a top-level string", json(R"("op")"), false},
      {"text after the object", json(R"({"op":"status"} x)"), false},
      {"two objects", json(R"({"op":"status"}{})"), false},
      {"not JSON", json("op=status"), false},
      {"an empty plaintext (L = 28), refused before it is opened", json(""), false},
      {"a wrong key (an old key after revocation)",
       [](const keyBytes&, const challengeBytes& c) { return sealed(randomBytes(32), c, R"({"op":"status"})"); },
       false},
      {"another connection's challenge",
       [](const keyBytes& k, const challengeBytes& c) {
         challengeBytes other = c;
         // One changed byte is enough: the frame is sound in itself and uses the right key, so
         // only its tie to this connection's challenge can refuse it.
         other[0] ^= 0xFF;
         return sealed(k, other, R"({"op":"status"})");
       },
       false},
      {"the reply's direction (a reflected reply)",
       [](const keyBytes& k, const challengeBytes& c) {
         return sealed(k, c, R"({"op":"status"})", protocol::frameDirection::reply);
       },
       false},
      {"a tampered nonce", [](const keyBytes& k, const challengeBytes& c) { return flipped(sealed(k, c, "{}"), 4); },
       false},
      {"a tampered ciphertext",
       [](const keyBytes& k, const challengeBytes& c) { return flipped(sealed(k, c, "{}"), 16); }, false},
      {"a tampered tag", [](const keyBytes& k, const challengeBytes& c) { return flipped(sealed(k, c, "{}"), 31); },
       false},
      {"L = 27, refused before its body",
       [](const keyBytes&, const challengeBytes&) {
         auto f = lengthOnly(27);
         // All 27 announced bytes are sent, so the closing cannot be put down to a body that never
         // came.
         f.resize(f.size() + 27);
         return f;
       },
       false},
      {"L = 0", [](const keyBytes&, const challengeBytes&) { return lengthOnly(0); }, false},
      {"L = 6,000,001, refused without its body",
       [](const keyBytes&, const challengeBytes&) { return lengthOnly(6'000'001); }, false},
      {"L = 0xFFFFFFFF", [](const keyBytes&, const challengeBytes&) { return lengthOnly(0xFFFFFFFF); }, false},
  };
  servedChannel channel;
  ASSERT_TRUE(channel.listener);
  for (const frameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One channel serves all the cases, so each compares the count with its own starting value.
    int before = channel.handler.count();
    testClient client(channel.address());
    ASSERT_TRUE(client.challenged);
    keyBytes key = channel.currentKey();
    ASSERT_TRUE(client.send(c.frame(key, client.challenge)));
    received r = client.awaitReply(key);
    if (c.replied) {
      EXPECT_EQ(r.how, ending::replied);
      EXPECT_EQ(channel.handler.count(), before + 1);
      // Taken only after count() above, which locks the same mutex and would deadlock if called
      // while this lock is held.
      std::lock_guard<std::mutex> lock(channel.handler.mutex);
      EXPECT_EQ(channel.handler.last, c.seen);
      // The handler looks up op with the same function, so the comparison also holds for the null
      // request, which has no op.
      EXPECT_EQ(r.reply, (message{{"handled", protocol::field(c.seen, "op")}}));
    } else {
      EXPECT_EQ(r.how, ending::closed) << "the receiver should close at once, without a reply";
      EXPECT_EQ(channel.handler.count(), before);
    }
  }
}

TEST(channelExchange, onlyAudioMayUseFramesAbove131072Bytes) {
  struct sizeCase {
    const char* op;
    std::size_t bodyLength;
    // The limit itself still passes and one byte more does not. "Audio" is refused because the op
    // has to match in case, and 6,000,000 is the largest length any request may announce.
    bool handled;
  } cases[] = {
      {"text", 131'072, true},   {"text", 131'073, false},   {"status", 131'073, false},
      {"Audio", 131'073, false}, {"audio", 5'000'000, true}, {"audio", 6'000'000, true},
  };
  servedChannel channel;
  ASSERT_TRUE(channel.listener);
  keyBytes key = channel.currentKey();
  for (const sizeCase& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.bodyLength));
    int before = channel.handler.count();
    testClient client(channel.address());
    ASSERT_TRUE(client.challenged);
    std::vector<std::uint8_t> frame = sealed(key, client.challenge, requestOfBodyLength(c.op, c.bodyLength));
    // Checks the helper's arithmetic first; a frame one byte off would test the wrong side of the
    // border.
    ASSERT_EQ(frame.size(), protocol::lengthFieldSize + c.bodyLength);
    ASSERT_TRUE(client.send(frame));
    received r = client.awaitReply(key);
    EXPECT_EQ(r.how, c.handled ? ending::replied : ending::closed);
    EXPECT_EQ(channel.handler.count(), before + (c.handled ? 1 : 0));
  }
}

TEST(channelExchange, aReplayedRequestFailsOnANewConnection) {
  servedChannel channel;
  ASSERT_TRUE(channel.listener);
  keyBytes key = channel.currentKey();
  testClient first(channel.address());
  ASSERT_TRUE(first.challenged);
  std::vector<std::uint8_t> frame = sealed(key, first.challenge, R"({"op":"text","value":"hi"})");
  ASSERT_TRUE(first.send(frame));
  // The first use has to succeed, so that the later refusal is due to the replay and not to a bad
  // frame.
  ASSERT_EQ(first.awaitReply(key).how, ending::replied);

  testClient replay(channel.address());
  ASSERT_TRUE(replay.challenged);
  // A fresh challenge for each connection is what defeats the replay: the same bytes no longer
  // authenticate under the same key.
  EXPECT_NE(replay.challenge, first.challenge);
  ASSERT_TRUE(replay.send(frame));
  EXPECT_EQ(replay.awaitReply(key).how, ending::closed);
  EXPECT_EQ(channel.handler.count(), 1);
}

TEST(channelExchange, oneRequestPerConnection) {
  servedChannel channel;
  ASSERT_TRUE(channel.listener);
  keyBytes key = channel.currentKey();
  testClient client(channel.address());
  ASSERT_TRUE(client.challenged);
  ASSERT_TRUE(client.send(sealed(key, client.challenge, R"({"op":"status"})")));
  ASSERT_EQ(client.awaitReply(key).how, ending::replied);
  client.send(sealed(key, client.challenge, R"({"op":"status"})"));  // may already fail
  // The second request is sealed correctly for this connection, so only the rule of one request
  // can keep it from the handler.
  EXPECT_EQ(client.awaitReply(key).how, ending::closed);
  EXPECT_EQ(channel.handler.count(), 1);
}

TEST(channelExchange, eachConnectionKeepsTheKeyItStartedWith) {
  servedChannel channel;
  ASSERT_TRUE(channel.listener);
  keyBytes old = channel.currentKey();
  testClient early(channel.address());
  ASSERT_TRUE(early.challenged);  // its key has been read
  keyBytes fresh = randomBytes(32);
  // Replaced between the challenge and the request, the moment at which a receiver that read the
  // key again would refuse the old one.
  channel.setKey(fresh);

  ASSERT_TRUE(early.send(sealed(old, early.challenge, R"({"op":"status"})")));
  // The reply is opened with the old key as well, so both directions keep it.
  EXPECT_EQ(early.awaitReply(old).how, ending::replied);
  {
    // The lock ends with this block; the handler takes the same mutex and would block on the last
    // request below if the test still held it.
    std::lock_guard<std::mutex> lock(channel.handler.mutex);
    EXPECT_EQ(channel.handler.lastKey, old) << "the handler judges the connection's own key";
  }
  testClient late(channel.address());
  ASSERT_TRUE(late.challenged);
  ASSERT_TRUE(late.send(sealed(old, late.challenge, R"({"op":"status"})")));
  // This connection began after the change, so the old key no longer opens anything on it.
  EXPECT_EQ(late.awaitReply(old).how, ending::closed);

  // Shows that the new key is in force, and that the phone's own exchange code agrees with the
  // frames built by hand here.
  phoneResult viaPhone = phoneRequest(channel.address(), fresh, R"({"op":"status"})", 10s);
  EXPECT_EQ(viaPhone.outcome, phoneOutcome::replied);
  EXPECT_EQ(viaPhone.reply, R"({"handled":"status"})");
}

TEST(channelExchange, audioExtendsTheDeadlineForItsHandling) {
  protocol::channelLimits limits;
  limits.requestDeadline = 300ms;
  servedChannel channel(limits);
  ASSERT_TRUE(channel.listener);
  // Set before any client connects, so no handler can be reading it at the same time.
  channel.handler.delay = 1200ms;  // well past the request deadline
  keyBytes key = channel.currentKey();
  for (const char* op : {"audio", "status"}) {
    SCOPED_TRACE(op);
    testClient client(channel.address());
    ASSERT_TRUE(client.challenged);
    ASSERT_TRUE(client.send(sealed(key, client.challenge, std::string(R"({"op":")") + op + "\"}")));
    // Both handlers take 1200 ms against a deadline of 300 ms. Audio still gets its reply, while
    // status finds its connection closed.
    EXPECT_EQ(client.awaitReply(key).how, std::string(op) == "audio" ? ending::replied : ending::closed);
  }
  // The status request did reach the handler; what it lost to the deadline was only its reply.
  EXPECT_EQ(channel.handler.count(), 2);
}

TEST(channelSlots, theSeventeenthIsClosedAndASlotReturnsAfterATimeout) {
  protocol::channelLimits limits;
  limits.requestDeadline = 4s;  // long enough to open all 16 first, even on a loaded machine
  servedChannel channel(limits);
  ASSERT_TRUE(channel.listener);
  keyBytes key = channel.currentKey();

  std::vector<std::unique_ptr<testClient>> silent;
  for (int i = 0; i < limits.slots; ++i) {
    silent.push_back(std::make_unique<testClient>(channel.address()));
    // A received challenge proves that the connection holds its slot, so after the loop all of
    // them are taken.
    ASSERT_TRUE(silent.back()->challenged) << i;
  }
  testClient extra(channel.address());
  EXPECT_FALSE(extra.challenged) << "the 17th connection must be closed at once";

  // A peer that stays silent past the deadline is closed without a reply, and what it sends
  // afterwards is not answered.
  testClient& late = *silent.front();
  // The receiver's 4 s deadline falls within the client's 8 s wait, so the result is closed and
  // not silent.
  EXPECT_EQ(late.awaitReply(key).how, ending::closed);
  late.send(sealed(key, late.challenge, R"({"op":"status"})"));
  // Only a reply would be wrong here; how reading from the ended connection fails is left open.
  EXPECT_NE(late.awaitReply(key).how, ending::replied);

  // Its slot is given back just after it closed; a new connection is admitted again.
  auto until = steadyClock::now() + generous;
  // Each try opens a connection and drops it at once. A try that comes before the slot is free is
  // simply refused, so the loop repeats until a challenge arrives or the time is up.
  bool admitted = false;
  while (!admitted && steadyClock::now() < until) admitted = testClient(channel.address()).challenged;
  EXPECT_TRUE(admitted);
  // Neither the silent connections nor the request sent too late ever reached the handler.
  EXPECT_EQ(channel.handler.count(), 0);
}

}  // namespace
