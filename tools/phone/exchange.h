#pragma once
// The phone's side of one channel exchange: read the challenge, send one sealed request, open
// the sealed reply. Used by the phone tool, the tests and the benchmarks.
#include <chrono>
#include <string>
#include <string_view>

#include "platform/tcp.h"
#include "protocol/key_bytes.h"

// How far one phone exchange got.
enum class phoneOutcome {
  replied,             // a reply frame was read and opened
  noConnection,        // the receiver could not be reached
  noChallenge,         // the connection ended before the challenge (not admitted, or no slot)
  closedWithoutReply,  // the request was sent, and the connection ended without a reply
  unopenedReply,       // a reply came that is not a frame sealed for this request
  unusableKey,         // the key cannot seal frames
};

struct phoneResult {
  phoneOutcome outcome = phoneOutcome::noConnection;
  std::string reply;  // the reply's JSON text when `outcome` is `replied`
};

// On an open connection; the deadline covers the whole exchange. `requestText` is sent as it
// is, so a caller may send JSON that the receiver refuses.
phoneResult phoneExchange(platform::tcpStream& connection, const protocol::keyBytes& key, std::string_view requestText,
                          std::chrono::milliseconds timeout);
phoneResult phoneRequest(const platform::ipv4Address& receiver, const protocol::keyBytes& key,
                         std::string_view requestText, std::chrono::milliseconds timeout);

// A short English text for an outcome other than `replied`.
std::string describe(phoneOutcome outcome);
