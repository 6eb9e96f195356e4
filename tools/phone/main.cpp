// tallowick-phone: sends one request to a receiver as a paired phone would, and prints the
// reply's JSON.
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/json.h"
#include "receiver/ipv4.h"
#include "tools/phone/audio.h"
#include "tools/phone/command.h"
#include "tools/phone/exchange.h"
#include "tools/phone/payload.h"
#include "tools/phone/sequence.h"

using platform::error;

namespace {

int fail(int code, const std::string& text) {
  std::fprintf(stderr, "tallowick-phone: %s\n", text.c_str());
  return code;
}

// The request's JSON text, or an error that keeps it from being sent.
error requestText(const phoneCommand& command, std::string& text) {
  if (command.op == "raw") {
    text = command.argument;
    return error::ok();
  }
  std::vector<std::uint8_t> pcm;
  if (command.op == "audio") {
    if (error e = loadRecording(command.argument, pcm)) return e;
  }
  if (!protocol::encodeMessage(buildRequest(command, pcm), text)) return error::of("the request is not valid UTF-8");
  return error::ok();
}

int run(const std::vector<std::string>& args) {
  phoneCommand command;
  if (error e = parseCommand(args, command)) return fail(exitUsage, e.text + "\n" + phoneUsage());
  pairing paired;
  if (error e = readPayload(command.payload, paired)) return fail(exitUsage, e.text);
  std::string host = command.host.empty() ? paired.address : command.host;
  std::optional<receiving::ipv4Bytes> ip = receiving::parseDottedDecimal(host);
  if (!ip) return fail(exitUsage, "\"" + host + "\" is not an IPv4 address");
  if (isSequence(command.op)) return runSequence(command, platform::ipv4Address{*ip, command.port}, paired.key);
  std::string text;
  if (error e = requestText(command, text)) return fail(exitUsage, e.text);

  phoneResult result =
      phoneRequest(platform::ipv4Address{*ip, command.port}, paired.key, text, exchangeTimeout(command));
  if (result.outcome != phoneOutcome::replied) return fail(exitNoReply, describe(result.outcome));
  protocol::message reply;
  if (!protocol::decodeMessage(result.reply, reply))
    return fail(exitNoReply, "the reply is not a JSON object of strings");
  std::printf("%s\n", result.reply.c_str());
  return exitReplied;
}

}  // namespace

int main(int argc, char** argv) {
  // Help counts only as the sole argument and goes to standard output with status 0; usage after a
  // mistake goes to standard error.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(phoneUsage().c_str(), stdout);
    return exitReplied;
  }
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
