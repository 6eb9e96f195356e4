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
#include "protocol/limits.h"
#include "protocol/message.h"

// Exit statuses of the tool.
constexpr int exitReplied = 0;
constexpr int exitNoReply = 1;  // the connection ended without a reply
constexpr int exitUsage = 2;    // a command line or input that cannot be sent
constexpr int exitRefused = 3;  // dictate and say: the receiver refused

struct phoneCommand {
  std::string payload;  // the payload text or a QR image path
  std::string host;     // replaces the payload's address when not empty
  std::uint16_t port = protocol::receiverPort;
  std::optional<std::chrono::milliseconds> timeout;  // the whole exchange; by op when unset
  std::string op;        // "begin", "text", "key", "status", "audio", "raw", "dictate" or "say"
  std::string argument;  // text, shortcut, audio file, raw JSON, or what to dictate or say
  std::optional<std::string> token, target, lang, speechLang;
};

std::string phoneUsage();
platform::error parseCommand(const std::vector<std::string>& args, phoneCommand& out);
// The request for every op but "raw"; for "audio" `pcm` is the recording.
protocol::message buildRequest(const phoneCommand& command, const std::vector<std::uint8_t>& pcm);
std::chrono::milliseconds exchangeTimeout(const phoneCommand& command);
