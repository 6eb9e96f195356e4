#pragma once
// The encrypted request channel: one request and at most one reply per TCP connection.
//
// `serve` admits peers on private or loopback IPv4 addresses, at most `slots` at once, and runs
// each admitted connection on a thread of its own; `exchange` carries out the challenge, the
// sealed request, the handler call and the sealed reply. Every protocol fault closes the
// connection without a reply: there are no error frames.
#include <chrono>
#include <functional>

#include "platform/tcp.h"
#include "platform/thread_start.h"
#include "protocol/limits.h"
#include "protocol/message.h"
#include "receiver/key_bytes.h"

namespace receiving {

// The channel's time and concurrency limits: the product's values, which tests shorten.
struct channelLimits {
  // Covers the challenge, the request, the handling of every op but "audio", and the reply.
  std::chrono::milliseconds requestDeadline{10'000};
  // Set once an "audio" request is decoded; covers the transcription and the reply.
  std::chrono::milliseconds audioDeadline{protocol::receiverLimits::connectionAudioDeadline};
  int slots = 16;  // connections served at once; one more is closed, not queued
};

using keySourceFunction = std::function<keyBytes()>;
// (the key the connection was opened with, request) -> reply
using requestHandler = std::function<protocol::message(const keyBytes& key, const protocol::message& request)>;

// True for a peer on 10/8, 172.16/12, 192.168/16 or 127/8.
bool admitPeer(const platform::ipv4Address& peer);

// One request and reply on an admitted connection; the connection is closed on every way out.
void exchange(platform::tcpStream& connection, const keyBytes& key,
              const std::function<protocol::message(const protocol::message&)>& handler,
              const channelLimits& limits = {});

// Accepts until the listener is closed, then waits for the connections still being served and
// returns. Each admitted connection reads its key once, through `keySource`, on its own thread,
// started by `startTaskThread`; a connection whose thread cannot be started is closed and its
// slot given back. Never throws.
void serve(platform::tcpListener& listener, const keySourceFunction& keySource, const requestHandler& handler,
           const channelLimits& limits = {}, const platform::threadStarter& startTaskThread = platform::startThread);

}  // namespace receiving
