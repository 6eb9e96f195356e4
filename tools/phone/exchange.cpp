#include "tools/phone/exchange.h"

#include <optional>
#include <vector>

#include "protocol/frame.h"

namespace {

// The receiver sets no bound on its reply; the phone refuses to buffer more than this, and
// buffers only as much as has arrived.
constexpr std::uint32_t maxReplyLength = 64u << 20;

// Reads the reply into `result`: its text, or how it failed.
void readReply(platform::tcpStream& connection, const platform::aesGcm& cipher,
               const protocol::challengeBytes& challenge, phoneResult& result) {
  result.outcome = phoneOutcome::closedWithoutReply;
  std::uint8_t field[protocol::lengthFieldSize];
  if (!connection.readExact(field, sizeof field)) return;
  std::uint32_t length = protocol::decodeLength(field);
  if (length < protocol::minFrameLength || length > maxReplyLength) {
    result.outcome = phoneOutcome::unopenedReply;
    return;
  }
  std::optional<std::vector<std::uint8_t>> body = protocol::readBody(connection, length);
  if (!body) return;  // cut short
  result.outcome = phoneOutcome::unopenedReply;
  if (!protocol::openBodyInPlace(cipher, challenge, protocol::frameDirection::reply, *body)) return;
  result.outcome = phoneOutcome::replied;
  result.reply.assign(body->begin(), body->end());
}

}  // namespace

phoneResult phoneExchange(platform::tcpStream& connection, const protocol::keyBytes& key, std::string_view requestText,
                          std::chrono::milliseconds timeout) {
  phoneResult result;
  connection.setDeadline(std::chrono::steady_clock::now() + timeout);
  std::unique_ptr<platform::aesGcm> cipher = platform::aesGcm::create(key);
  if (!cipher) {
    result.outcome = phoneOutcome::unusableKey;
    return result;
  }
  protocol::challengeBytes challenge;
  if (!connection.readExact(challenge.data(), challenge.size())) {
    result.outcome = phoneOutcome::noChallenge;
    return result;
  }
  result.outcome = phoneOutcome::closedWithoutReply;
  std::optional<std::vector<std::uint8_t>> frame =
      protocol::sealFrame(*cipher, challenge, protocol::frameDirection::request, requestText);
  if (!frame || !connection.writeAll(frame->data(), frame->size())) return result;
  readReply(connection, *cipher, challenge, result);
  return result;
}

phoneResult phoneRequest(const platform::ipv4Address& receiver, const protocol::keyBytes& key,
                         std::string_view requestText, std::chrono::milliseconds timeout) {
  std::unique_ptr<platform::tcpStream> connection = platform::connectTcp(receiver, timeout);
  if (!connection) return {};
  phoneResult result = phoneExchange(*connection, key, requestText, timeout);
  connection->close();
  return result;
}

std::string describe(phoneOutcome outcome) {
  switch (outcome) {
    case phoneOutcome::replied: return "replied";
    case phoneOutcome::noConnection: return "cannot connect to the receiver";
    case phoneOutcome::noChallenge: return "the receiver closed the connection before its challenge";
    case phoneOutcome::closedWithoutReply: return "the connection closed without a reply";
    case phoneOutcome::unopenedReply: return "the reply did not open with the pairing key";
    case phoneOutcome::unusableKey: return "the pairing key is not 32 bytes";
  }
  return "unknown outcome";
}
