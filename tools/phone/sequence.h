#pragma once
// The commands that make several requests in one run, as the phone app does:
//   dictate VALUE   "begin", then "text" VALUE with the token that "begin" returned, with no
//                   pause between them in which the focus could move
//   say VALUE       speech made with espeak-ng, after "status" shows a ready model, sent as
//                   "audio"; prints the transcript
#include <string>

#include "platform/tcp.h"
#include "protocol/key_bytes.h"
#include "tools/phone/command.h"

bool isSequence(const std::string& op);
// Returns the tool's exit status (command.h) and reports on standard output and error.
int runSequence(const phoneCommand& command, const platform::ipv4Address& receiver, const protocol::keyBytes& key);
