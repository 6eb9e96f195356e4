#pragma once
// The listener's side of the request channel: `serve` admits peers on private or loopback IPv4
// addresses, at most `slots` at once, and runs each admitted connection's exchange on a thread
// of its own.
#include <functional>

#include "platform/tcp.h"
#include "platform/thread_start.h"
#include "protocol/channel.h"
#include "protocol/key_bytes.h"
#include "protocol/message.h"

namespace receiving {

using keySourceFunction = std::function<protocol::keyBytes()>;
// (the key the connection was opened with, request) -> reply
using requestHandler =
    std::function<protocol::message(const protocol::keyBytes& key, const protocol::message& request)>;

// True for a peer on 10/8, 172.16/12, 192.168/16 or 127/8.
bool admitPeer(const platform::ipv4Address& peer);

// Accepts until the listener is closed, then waits for the connections still being served and
// returns. Each admitted connection reads its key once, through `keySource`, on its own thread,
// started by `startTaskThread`; a connection whose thread cannot be started is closed and its
// slot given back. Never throws.
void serve(platform::tcpListener& listener, const keySourceFunction& keySource, const requestHandler& handler,
           const protocol::channelLimits& limits = {},
           const platform::threadStarter& startTaskThread = platform::startThread);

}  // namespace receiving
