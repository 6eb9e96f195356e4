#pragma once
// The phone tool's command line:
//   tallowick-phone PAYLOAD|QR-IMAGE [options] COMMAND [ARGUMENT]
// One request per invocation.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "receiver/message.h"

constexpr std::uint16_t receiverPort = 39681;

struct phoneCommand {
  std::string payload;                // the payload text or a QR image path
  std::string host;                   // replaces the payload's address when not empty
  std::uint16_t port = receiverPort;
  std::optional<std::chrono::milliseconds> timeout;  // the whole exchange; by op when unset
  std::string op;                     // "begin", "text", "key", "status", "audio" or "raw"
  std::string argument;               // text, shortcut, audio file or raw JSON
  std::optional<std::string> token, target, lang, speechLang;
};

std::string phoneUsage();
error parseCommand(const std::vector<std::string>& args, phoneCommand& out);
// The request for every op but "raw"; for "audio" `pcm` is the recording.
message buildRequest(const phoneCommand& command, const std::vector<std::uint8_t>& pcm);
std::chrono::milliseconds exchangeTimeout(const phoneCommand& command);
