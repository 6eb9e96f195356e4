#pragma once
// The encrypted request channel's exchange: one request and at most one reply per TCP
// connection. `exchange` carries out the challenge, the sealed request, the handler call and the
// sealed reply. Every protocol fault closes the connection without a reply: there are no error
// frames.
#include <chrono>
#include <functional>

#include "platform/tcp.h"
#include "protocol/key_bytes.h"
#include "protocol/limits.h"
#include "protocol/message.h"

namespace protocol {

// The channel's time and concurrency limits: the product's values, which tests shorten.
struct channelLimits {
  // Covers the challenge, the request, the handling of every op but "audio", and the reply.
  std::chrono::milliseconds requestDeadline{receiverLimits::requestDeadline};
  // Set once an "audio" request is decoded; covers the transcription and the reply.
  std::chrono::milliseconds audioDeadline{receiverLimits::connectionAudioDeadline};
  int slots = 16;  // connections served at once; one more is closed, not queued
};

// One request and reply on an admitted connection; the connection is closed on every way out.
void exchange(platform::tcpStream& connection, const keyBytes& key,
              const std::function<message(const message&)>& handler, const channelLimits& limits = {});

}  // namespace protocol
