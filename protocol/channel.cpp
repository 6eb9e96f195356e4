#include "protocol/channel.h"

#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/random.h"
#include "protocol/frame.h"
#include "protocol/json.h"
#include "protocol/request.h"

namespace protocol {

namespace {

using steadyClock = std::chrono::steady_clock;

// A decoded request and the length of the frame body it came in.
struct openedRequest {
  message request;
  std::uint32_t length = 0;
};

// The request on `connection`, opened and decoded. The body is read as it arrives and opened in
// its own bytes; a request too long for its op is refused before its members are decoded.
std::optional<openedRequest> readRequest(platform::tcpStream& connection, const platform::aesGcm& cipher,
                                         const challengeBytes& challenge) {
  std::uint8_t field[lengthFieldSize];
  if (!connection.readExact(field, sizeof field)) return std::nullopt;
  std::uint32_t length = decodeLength(field);
  if (length < minFrameLength || length > maxFrameLength) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> body = readBody(connection, length);
  if (!body || !openBodyInPlace(cipher, challenge, frameDirection::request, *body)) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
  if (length > maxNonAudioFrameLength && !isAudioText(text)) return std::nullopt;
  openedRequest opened;
  opened.length = length;
  if (!decodeMessage(text, opened.request)) return std::nullopt;
  return opened;
}

void writeReply(platform::tcpStream& connection, const platform::aesGcm& cipher, const challengeBytes& challenge,
                const message& reply) {
  std::string text;
  if (!encodeMessage(reply, text)) return;
  std::optional<std::vector<std::uint8_t>> frame = sealFrame(cipher, challenge, frameDirection::reply, text);
  // The length field and the body go out in one write: the same bytes on the wire as two, and
  // a failed write of either part ends the exchange just the same.
  if (frame) connection.writeAll(frame->data(), frame->size());
}

void respond(platform::tcpStream& connection, const keyBytes& key,
             const std::function<message(const message&)>& handler, const channelLimits& limits) {
  connection.setDeadline(steadyClock::now() + limits.requestDeadline);
  std::unique_ptr<platform::aesGcm> cipher = platform::aesGcm::create(key);
  if (!cipher) return;
  challengeBytes challenge;
  platform::secureRandom(challenge.data(), challenge.size());
  if (!connection.writeAll(challenge.data(), challenge.size())) return;
  std::optional<openedRequest> opened = readRequest(connection, *cipher, challenge);
  if (!opened) return;
  if (isAudio(opened->request)) {
    connection.setDeadline(steadyClock::now() + limits.audioDeadline);
  } else if (opened->length > maxNonAudioFrameLength) {
    return;
  }
  writeReply(connection, *cipher, challenge, handler(opened->request));
}

}  // namespace

void exchange(platform::tcpStream& connection, const keyBytes& key,
              const std::function<message(const message&)>& handler, const channelLimits& limits) {
  try {
    respond(connection, key, handler, limits);
  } catch (const std::bad_alloc&) {
    // No memory for this request (a 32-bit process, up to 16 large frames at once): it is this
    // connection's failure, not the receiver's.
  }
  connection.close();
}

}  // namespace protocol
