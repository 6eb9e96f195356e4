#include "tools/flood/traffic.h"

#include <limits>
#include <thread>

#include "protocol/json.h"
#include "platform/random.h"
#include "protocol/message.h"
#include "protocol/frame.h"
#include "tools/flood/flood_socket.h"
#include "tools/phone/exchange.h"

using protocol::challengeBytes;

namespace {

using clock = std::chrono::steady_clock;

constexpr const char* statusRequest = R"({"op":"status","lang":"en-US"})";
constexpr const char* beginRequest = R"({"op":"begin","lang":"en-US"})";
constexpr const char* keyRequest = R"({"op":"key","value":"LEFT","lang":"en-US"})";
constexpr std::uint32_t largestRandomBody = 70'000;

// Percent thresholds of the mixed flood's kinds, in `connectionKind` order up to `closeAtOnce`.
constexpr std::array<int, 7> mixUpTo = {20, 35, 50, 65, 75, 85, 100};

double millisecondsSince(clock::time_point start) {
  return std::chrono::duration<double, std::milli>(clock::now() - start).count();
}

goodOutcome classify(const phoneResult& result, floodSocket::ending ended) {
  switch (result.outcome) {
    case phoneOutcome::replied: return goodOutcome::answered;
    case phoneOutcome::noChallenge:
      // The receiver closes before the challenge only when it has no slot; the request was never sent.
      return ended == floodSocket::ending::deadline ? goodOutcome::unanswered : goodOutcome::noSlot;
    case phoneOutcome::noConnection: return goodOutcome::unreachable;
    default: return goodOutcome::unanswered;
  }
}

// Which way a request went unanswered, from the exchange's outcome and how its connection ended.
const char* missWay(phoneOutcome outcome, floodSocket::ending ended) {
  using ending = floodSocket::ending;
  if (outcome == phoneOutcome::unopenedReply) return "a reply that did not open";
  if (outcome == phoneOutcome::noChallenge) return "connected, and no challenge within the limit";
  switch (ended) {
    case ending::deadline: return "challenge, and no reply within the limit";
    case ending::reset: return "reset after the request";
    case ending::endOfStream: return "closed after the request, without a reply";
    default: return "failed after the challenge";
  }
}

std::unique_ptr<floodSocket> connectAsPhone(const floodTarget& target, slotWatch* watch) {
  return floodSocket::open(target.receiver, std::nullopt, goodTimeout, watch);
}

// A connection that has read its challenge; null when there was no connection or no challenge.
std::unique_ptr<floodSocket> admitted(const floodTarget& target, floodTally& tally, challengeBytes& challenge) {
  std::unique_ptr<floodSocket> s = connectAsPhone(target, &tally.slots);
  if (!s) return nullptr;
  s->setDeadline(clock::now() + goodTimeout);
  if (!s->readExact(challenge.data(), challenge.size())) return nullptr;
  return s;
}

// Sends `bytes` in full after the challenge and waits for the receiver to close: it must send
// nothing back.
void sendHostile(const floodTarget& target, floodTally& tally, const std::vector<std::uint8_t>& bytes) {
  challengeBytes challenge;
  std::unique_ptr<floodSocket> s = admitted(target, tally, challenge);
  if (!s || !s->writeAll(bytes.data(), bytes.size())) return;
  tally.hostileSent++;
  std::optional<std::size_t> received = s->awaitClose(clock::now() + goodTimeout);
  if (received && *received > 0) tally.hostileAnswered++;
}

void sendBeginText(const floodTarget& target, floodTally& tally) {
  goodResult begun = sendGood(target, beginRequest, nullptr, &tally.slots);
  tally.record(begun);
  if (begun.outcome != goodOutcome::answered) return;
  protocol::message reply;
  protocol::decodeMessage(begun.reply, reply);
  std::string text;
  // Without a focused field the token is missing: the receiver refuses the empty one.
  protocol::encodeMessage({{"op", "text"}, {"token", reply["token"]}, {"value", "flood "}, {"lang", "en-US"}}, text);
  tally.record(sendGood(target, text, nullptr, &tally.slots));
}

// A length field that is out of range, in range with a body of that length, or in range with a
// shorter body that is then abandoned.
void sendRandomBytes(const floodTarget& target, floodTally& tally, std::mt19937& random) {
  std::uint32_t length = static_cast<std::uint32_t>(random());
  int shape = static_cast<int>(random() % 3);
  if (shape > 0) length = protocol::minFrameLength + length % (largestRandomBody - protocol::minFrameLength);
  else if (length % 2) length %= protocol::minFrameLength;
  else
    length =
        protocol::maxFrameLength + 1 + length % (std::numeric_limits<std::uint32_t>::max() - protocol::maxFrameLength);
  std::vector<std::uint8_t> bytes(protocol::lengthFieldSize);
  protocol::encodeLength(length, bytes.data());
  std::size_t body = shape == 0 ? random() % 64 : shape == 1 ? length : random() % length;
  std::vector<std::uint8_t> rest = platform::randomBytes(body);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  if (shape != 2) return sendHostile(target, tally, bytes);
  challengeBytes challenge;
  std::unique_ptr<floodSocket> s = admitted(target, tally, challenge);
  if (!s) return;
  s->writeAll(bytes.data(), bytes.size());
  if (random() % 2) {
    s->reset();
    tally.resets++;
  }
}

void sendWrongKey(const floodTarget& target, floodTally& tally) {
  challengeBytes challenge;
  std::unique_ptr<floodSocket> s = admitted(target, tally, challenge);
  if (!s) return;
  std::unique_ptr<platform::aesGcm> other = platform::aesGcm::create(platform::randomBytes(platform::aesGcm::keySize));
  std::optional<std::vector<std::uint8_t>> frame =
      protocol::sealFrame(*other, challenge, protocol::frameDirection::request, statusRequest);
  if (!frame || !s->writeAll(frame->data(), frame->size())) return;
  tally.hostileSent++;
  std::optional<std::size_t> received = s->awaitClose(clock::now() + goodTimeout);
  if (received && *received > 0) tally.hostileAnswered++;
}

void closeAtOnce(const floodTarget& target, floodTally& tally, std::mt19937& random) {
  std::unique_ptr<floodSocket> s = connectAsPhone(target, &tally.slots);
  if (!s) return;
  if (random() % 2) {
    s->reset();
    tally.resets++;
  } else {
    s->close();
  }
}

connectionKind pickKind(std::mt19937& random) {
  int roll = static_cast<int>(random() % 100);
  std::size_t i = 0;
  while (roll >= mixUpTo[i]) ++i;
  return static_cast<connectionKind>(i);
}

}  // namespace

void floodTally::record(const goodResult& result) {
  good[static_cast<std::size_t>(result.outcome)]++;
  if (result.lateRefusal) lateRefusals++;
  if (result.outcome != goodOutcome::answered && result.outcome != goodOutcome::unanswered) return;
  std::lock_guard<std::mutex> lock(latencyLock);
  if (result.outcome == goodOutcome::answered) latencies.push_back(result.milliseconds);
  else misses.push_back(result.miss);
}

const char* kindName(connectionKind kind) {
  switch (kind) {
    case connectionKind::status: return "status";
    case connectionKind::beginText: return "begin+text";
    case connectionKind::key: return "key";
    case connectionKind::randomBytes: return "random bytes";
    case connectionKind::wrongKey: return "wrong key";
    case connectionKind::replay: return "replay";
    case connectionKind::closeAtOnce: return "closed at once";
    case connectionKind::silent: return "silent";
    case connectionKind::count: break;
  }
  return "?";
}

goodResult sendGood(const floodTarget& target, const std::string& requestText, std::vector<std::uint8_t>* frame,
                    slotWatch* watch) {
  goodResult result;
  clock::time_point start = clock::now();
  std::unique_ptr<floodSocket> s = connectAsPhone(target, watch);
  if (!s) return result;
  double connectMilliseconds = millisecondsSince(start);
  phoneResult exchanged = phoneExchange(*s, target.key, requestText, goodTimeout);
  floodSocket::ending ended = s->howEnded();
  s->close();
  clock::time_point now = clock::now();
  result.milliseconds = millisecondsSince(start);
  result.outcome = classify(exchanged, ended);
  result.lateRefusal = result.outcome == goodOutcome::noSlot && now - start >= lateRefusal;
  result.reply = std::move(exchanged.reply);
  if (result.outcome == goodOutcome::unanswered && watch)
    result.miss = {missWay(exchanged.outcome, ended), watch->secondsSinceStart(now), connectMilliseconds,
                   watch->holding(), watch->millisecondsSinceDecision(now)};
  if (frame && exchanged.outcome != phoneOutcome::noChallenge) *frame = s->written();
  return result;
}

void runMixedClient(const floodTarget& target, floodTally& tally, const std::atomic<bool>& stop, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> lastFrame;  // the last good request's frame, for replays
  while (!stop.load()) {
    connectionKind kind = pickKind(random);
    if (kind == connectionKind::replay && lastFrame.empty()) kind = connectionKind::status;
    tally.count(kind);
    switch (kind) {
      case connectionKind::status: tally.record(sendGood(target, statusRequest, &lastFrame, &tally.slots)); break;
      case connectionKind::beginText: sendBeginText(target, tally); break;
      case connectionKind::key: tally.record(sendGood(target, keyRequest, nullptr, &tally.slots)); break;
      case connectionKind::randomBytes: sendRandomBytes(target, tally, random); break;
      case connectionKind::wrongKey: sendWrongKey(target, tally); break;
      case connectionKind::replay: sendHostile(target, tally, lastFrame); break;
      default: closeAtOnce(target, tally, random); break;
    }
  }
}

void runSilentClient(const floodTarget& target, floodTally& tally, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    challengeBytes challenge;
    std::unique_ptr<floodSocket> s = admitted(target, tally, challenge);
    if (!s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no slot: try again soon
      continue;
    }
    tally.count(connectionKind::silent);
    std::optional<std::size_t> ended = s->awaitClose(clock::now() + goodTimeout, &stop);
    if (ended) tally.silentClosed++;
    else if (!stop.load()) tally.silentKept++;
  }
}
