// channel-bench [SECONDS]
// 1. Round trip on loopback: one "status"-sized exchange per connection through `serve`
//    (challenge, sealed request, sealed reply) against a bare TCP echo that moves the same byte
//    counts in the same order over the same kind of connection.
// 2. Requests per second with 16 clients, both servers.
// 3. Opening a 6,000,000-byte "audio" frame (and decoding its JSON) against AES-GCM alone on
//    the same bytes.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base64.h"
#include "protocol/json.h"
#include "platform/random.h"
#include "receiver/listener.h"
#include "protocol/frame.h"
#include "tools/phone/exchange.h"

using platform::ipv4Address;
using protocol::keyBytes;

namespace {

using namespace std::chrono_literals;
using benchClock = std::chrono::steady_clock;

constexpr int roundTrips = 3000;  // of each kind
// Must divide `roundTrips`, because the batch count is an integer quotient while the final report
// prints `roundTrips` itself. Here 3000 / 100 gives 30 batches of each kind, hence 30 values
// behind each median.
constexpr int roundTripBatch = 100;
constexpr int warmUp = 200;
constexpr int clients = 16;
constexpr int frameRuns = 15;
// Counts the sealed body without its length field, so the JSON text inside is shorter by
// `minFrameLength`.
constexpr std::size_t audioFrameLength = 6'000'000;
constexpr auto exchangeTimeout = 10s;
constexpr const char* statusRequest = R"({"op":"status","lang":"en-US"})";
// Serves both as the channel server's answer and as the source of the echo's reply size, so the
// two servers stay comparable when it is edited.
const protocol::message statusReply = {{"platform", "windows"},
                                       {"submit", "0"},
                                       {"whisperEngine", "whisper.cpp"},
                                       {"whisper", "1"},
                                       {"app", "notepad.exe"}};

double secondsSince(benchClock::time_point start) {
  return std::chrono::duration<double>(benchClock::now() - start).count();
}

// The byte counts of one status exchange: what the receiver sends first, what the phone sends,
// and what the receiver answers.
struct exchangeShape {
  std::size_t first = protocol::challengeSize, request = 0, reply = 0;
};

// Takes the sizes from the real texts plus the framing overhead. The request text is 30 bytes, so
// its frame is 30 + `lengthFieldSize` + `minFrameLength`.
exchangeShape statusShape() {
  std::string replyText;
  protocol::encodeMessage(statusReply, replyText);
  exchangeShape s;
  s.request = protocol::lengthFieldSize + protocol::minFrameLength + std::string_view(statusRequest).size();
  s.reply = protocol::lengthFieldSize + protocol::minFrameLength + replyText.size();
  return s;
}

// A bare echo on a listener of the same kind: one thread per connection, which writes
// `first` bytes, reads `request` bytes, writes `reply` bytes and closes.
class bareServer {
public:
  // Port 0 lets the system pick a free port, which `address()` reads back from the listener. The
  // thread starts in the body, once `shape` and `listener` exist, since it uses both.
  explicit bareServer(exchangeShape shape) : shape(shape), listener(platform::listenTcp({{127, 0, 0, 1}, 0})) {
    acceptor = std::thread([this] { acceptAll(); });
  }
  // The accept loop ends only when `accept()` yields null, so the listener is closed before the
  // join. The join also waits for the connection threads, which still read `shape` through `this`.
  ~bareServer() {
    listener->close();
    acceptor.join();
  }
  ipv4Address address() const { return {{127, 0, 0, 1}, listener->port()}; }

private:
  void acceptAll() {
    std::vector<std::thread> running;
    while (std::unique_ptr<platform::tcpStream> accepted = listener->accept()) {
      std::shared_ptr<platform::tcpStream> c(std::move(accepted));
      running.emplace_back([this, c] {
        c->setDeadline(benchClock::now() + exchangeTimeout);
        // One buffer sized for the largest of the three transfers; its content is irrelevant, only
        // the counts matter.
        std::vector<std::uint8_t> buffer(std::max({shape.first, shape.request, shape.reply}));
        if (c->writeAll(buffer.data(), shape.first) && c->readExact(buffer.data(), shape.request))
          c->writeAll(buffer.data(), shape.reply);
        c->close();
      });
      // Finished threads stay joinable until they are joined, so this keeps the vector from
      // growing for the whole run. At the 257th thread accepting pauses until all of them have
      // ended.
      if (running.size() > 256) {
        for (std::thread& t : running) t.join();
        running.clear();
      }
    }
    for (std::thread& t : running) t.join();
  }

  exchangeShape shape;
  std::unique_ptr<platform::tcpListener> listener;
  std::thread acceptor;
};

// Mirrors the server's order: read, write, read. Any other order would leave both ends waiting on
// each other until the deadline. A failed connection or a short transfer counts as a failed
// exchange.
bool bareExchange(const ipv4Address& at, const exchangeShape& shape) {
  std::unique_ptr<platform::tcpStream> c = platform::connectTcp(at, exchangeTimeout);
  if (!c) return false;
  c->setDeadline(benchClock::now() + exchangeTimeout);
  std::vector<std::uint8_t> buffer(std::max({shape.first, shape.request, shape.reply}));
  bool ok = c->readExact(buffer.data(), shape.first) && c->writeAll(buffer.data(), shape.request) &&
            c->readExact(buffer.data(), shape.reply);
  c->close();
  return ok;
}

class channelServer {
public:
  // `key` is declared before `listener` and `server`, so it is complete before the thread can ask
  // for it. Being const, it can be read from server and client threads without a lock.
  channelServer() : key(platform::randomBytes(32)), listener(platform::listenTcp({{127, 0, 0, 1}, 0})) {
    server = std::thread([this] {
      // The handler ignores the request and returns a fixed message, so the figures show the
      // channel's cost and no application work.
      receiving::serve(
          *listener, [this] { return key; }, [](const keyBytes&, const protocol::message&) { return statusReply; });
    });
  }
  // Relies on `serve` returning once its listener is closed; the join would otherwise never
  // finish.
  ~channelServer() {
    listener->close();
    server.join();
  }
  ipv4Address address() const { return {{127, 0, 0, 1}, listener->port()}; }
  const keyBytes key;

private:
  std::unique_ptr<platform::tcpListener> listener;
  std::thread server;
};

bool channelExchange(const ipv4Address& at, const keyBytes& key) {
  return phoneRequest(at, key, statusRequest, exchangeTimeout).outcome == phoneOutcome::replied;
}

// Seconds per exchange for the bare echo and the channel: batches of the two alternate, so a
// change of machine load hits both alike; each figure is the median over the batches.
struct roundTripFigures {
  double bare = 0, channel = 0;
  int failures = 0;
};

// Takes a copy because it sorts. The input must not be empty; for an even count it gives the upper
// middle value, so 30 batches yield the 16th smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename bareFn, typename channelFn>
roundTripFigures measureRoundTrips(bareFn bareOnce, channelFn channelOnce) {
  // Warm-up results are dropped, failures included.
  for (int i = 0; i < warmUp; ++i) bareOnce(), channelOnce();
  roundTripFigures figures;
  std::vector<double> bare, channel;
  // A failed exchange still adds its time and still counts in the divisor, so a nonzero failure
  // count means the averages are distorted.
  auto batch = [&](auto exchangeOnce) {
    auto start = benchClock::now();
    for (int i = 0; i < roundTripBatch; ++i)
      if (!exchangeOnce()) ++figures.failures;
    return secondsSince(start) / roundTripBatch;
  };
  for (int b = 0; b < roundTrips / roundTripBatch; ++b) {
    bare.push_back(batch(bareOnce));
    channel.push_back(batch(channelOnce));
  }
  figures.bare = median(bare);
  figures.channel = median(channel);
  return figures;
}

struct throughput {
  double perSecond = 0;
  long refused = 0;  // exchanges that found no free slot or failed; each was retried
};

// `clients` threads exchanging back to back for `seconds`.
template <typename exchangeFn>
throughput measureThroughput(exchangeFn exchangeOnce, double seconds) {
  std::atomic<long> done{0}, refused{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  auto start = benchClock::now();
  // All clients call the same `exchangeOnce` concurrently, so it must not change shared state.
  // They check `stop` only between exchanges, so one already under way is finished and counted.
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      while (!stop.load()) (exchangeOnce() ? done : refused)++;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& t : threads) t.join();
  // The clock is read after the joins, so the overrun is included: if the last exchange ends at
  // 3.1 s, the count is divided by 3.1, not 3.
  return {double(done.load()) / secondsSince(start), refused.load()};
}

// Best of `frameRuns` for one operation, in seconds.
template <typename operation>
double bestOf(operation run) {
  // Starts above any real run time. Other load can only lengthen a run, so the minimum is the
  // least disturbed figure.
  double best = 1e9;
  for (int i = 0; i < frameRuns; ++i) {
    auto start = benchClock::now();
    run();
    best = std::min(best, secondsSince(start));
  }
  return best;
}

void benchmarkFrameOpening() {
  keyBytes key = platform::randomBytes(32);
  std::unique_ptr<platform::aesGcm> cipher = platform::aesGcm::create(key);
  protocol::challengeBytes challenge;
  platform::secureRandom(challenge.data(), challenge.size());
  std::string head = R"({"op":"audio","speechLang":"en","value":")", tail = "\"}";
  std::size_t valueSize = audioFrameLength - protocol::minFrameLength - head.size() - tail.size();
  // Three bytes encode to four characters, so this fills `valueSize` rounded down to a multiple of
  // 4, without padding. The resize adds the remaining 0 to 3 characters as 'A', itself valid
  // base64: for 10, 6 bytes give 8 characters plus "AA".
  std::string value = platform::base64Encode(platform::randomBytes(valueSize / 4 * 3));
  value.resize(valueSize, 'A');
  std::vector<std::uint8_t> frame =
      *protocol::sealFrame(*cipher, challenge, protocol::frameDirection::request, head + value + tail);
  std::span<const std::uint8_t> body = std::span<const std::uint8_t>(frame).subspan(protocol::lengthFieldSize);
  auto aad = protocol::associatedData(challenge, protocol::frameDirection::request);

  // Gathers the result of every run of all three measurements; one failure marks the printed line.
  bool ok = true;
  // The baseline: the first 12 bytes are the nonce, the rest ciphertext and tag, with the same
  // associated data that the frame was sealed with.
  double aesAlone = bestOf([&] { ok &= cipher->open(body.first(12), body.subspan(12), aad).has_value(); });
  double frameOpen = bestOf(
      [&] { ok &= protocol::openBody(*cipher, challenge, protocol::frameDirection::request, body).has_value(); });
  // As the channel does it: the body as read, opened in its own bytes, then decoded.
  double openAndDecode = bestOf([&] {
    // Opening in place overwrites the ciphertext, so each run needs a fresh copy, and the copying
    // is part of the time.
    std::vector<std::uint8_t> read(body.begin(), body.end());
    protocol::message request;
    // Decoding runs only if the opening succeeded, and takes all of `read` as the JSON text.
    ok &= protocol::openBodyInPlace(*cipher, challenge, protocol::frameDirection::request, read) &&
          protocol::decodeMessage(std::string_view(reinterpret_cast<const char*>(read.data()), read.size()), request);
  });
  std::printf("6,000,000-byte audio frame: AES-GCM open alone %.2f ms, frame open %.2f ms (ratio %.2f, goal < 2)%s\n",
              aesAlone * 1e3, frameOpen * 1e3, frameOpen / aesAlone, ok ? "" : "  [FAILED TO OPEN]");
  std::printf("  as the channel does it, opened in place + JSON decode %.2f ms (ratio %.2f against AES-GCM alone)\n",
              openAndDecode * 1e3, openAndDecode / aesAlone);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  if (argc > 1) {
    // Unparsable text leaves the default of 3. Parsed values are clamped: 0.1 becomes 0.5 and 500
    // becomes 60.
    std::from_chars(argv[1], argv[1] + std::string_view(argv[1]).size(), seconds);
    seconds = std::clamp(seconds, 0.5, 60.0);
  }
  exchangeShape shape = statusShape();
  std::printf("status exchange: %zu bytes challenge, %zu bytes request frame, %zu bytes reply frame\n", shape.first,
              shape.request, shape.reply);
  {
    // Both servers live only in this block, so their threads are joined before the frame benchmark
    // starts.
    bareServer bare(shape);
    channelServer channel;
    roundTripFigures rt = measureRoundTrips([&] { return bareExchange(bare.address(), shape); },
                                            [&] { return channelExchange(channel.address(), channel.key); });
    std::printf(
        "round trip, one connection each, %d of each in alternating batches: bare echo %.1f us, "
        "channel %.1f us (ratio %.2f, goal <= 1.5)\n",
        roundTrips, rt.bare * 1e6, rt.channel * 1e6, rt.channel / rt.bare);
    if (rt.failures) std::printf("  failed exchanges: %d\n", rt.failures);

    // Unlike the round trips, the two rates are measured one after the other, so a load change
    // between them shifts the ratio.
    throughput bareRate = measureThroughput([&] { return bareExchange(bare.address(), shape); }, seconds);
    throughput channelRate =
        measureThroughput([&] { return channelExchange(channel.address(), channel.key); }, seconds);
    std::printf("%d clients for %.1f s: bare echo %.0f exchanges/s, channel %.0f requests/s (ratio %.2f of bare)\n",
                clients, seconds, bareRate.perSecond, channelRate.perSecond,
                channelRate.perSecond / bareRate.perSecond);
    std::printf("  not served (no free slot at that instant, retried): bare %ld, channel %ld\n", bareRate.refused,
                channelRate.refused);
  }
  benchmarkFrameOpening();
  return 0;
}
