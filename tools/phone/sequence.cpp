/*
 * Turns one dictate or say command into consecutive requests to the receiver, each derived from
 * the command by step and sent by ask. The first step that fails ends the run, and its exit status
 * becomes the tool's. In dictate the second request carries the token of the first reply, so their
 * order is fixed; say makes its speech before it contacts the receiver at all.
 */
#include "tools/phone/sequence.h"

#include <cstdio>
#include <vector>

#include "protocol/json.h"
#include "tools/phone/exchange.h"
#include "tools/phone/speech.h"

using platform::ipv4Address;
using protocol::field;
using protocol::keyBytes;
using protocol::message;

namespace {

// One request of a sequence: the command with another op and argument.
phoneCommand step(const phoneCommand& command, const std::string& op, const std::string& argument = {}) {
  // Copying the whole command carries its other settings, such as target and speechLang, into each
  // request.
  phoneCommand s = command;
  s.op = op;
  s.argument = argument;
  return s;
}

int fail(int code, const std::string& text) {
  std::fprintf(stderr, "tallowick-phone: %s\n", text.c_str());
  return code;
}

// Sends one request; exitReplied with `reply` filled, or the exit status of the failure (already
// reported).
int ask(const phoneCommand& request, const std::vector<std::uint8_t>& pcm, const ipv4Address& receiver,
        const keyBytes& key, message& reply, std::string& replyText) {
  std::string text;
  if (!protocol::encodeMessage(buildRequest(request, pcm), text))
    return fail(exitUsage, "the request is not valid UTF-8");
  // The timeout comes from this step's request, not from the command that started the sequence.
  phoneResult result = phoneRequest(receiver, key, text, exchangeTimeout(request));
  if (result.outcome != phoneOutcome::replied) return fail(exitNoReply, request.op + ": " + describe(result.outcome));
  if (!protocol::decodeMessage(result.reply, reply))
    return fail(exitNoReply, "the reply is not a JSON object of strings");
  replyText = result.reply;
  return exitReplied;
}

int refused(const std::string& op, const message& reply) {
  return fail(exitRefused, "the receiver refused " + op + ": " + field(reply, "error"));
}

int dictate(const phoneCommand& command, const ipv4Address& receiver, const keyBytes& key) {
  message reply;
  std::string printed;
  // Relies on exitReplied being 0: a nonzero status is a failure that ask has already reported. A
  // refusal still counts as a reply, hence the separate check for "error" below.
  if (int status = ask(step(command, "begin"), {}, receiver, key, reply, printed)) return status;
  std::printf("%s\n", printed.c_str());
  if (reply.count("error")) return refused("begin", reply);
  if (field(reply, "token").empty()) return fail(exitNoReply, "the begin reply holds no token");
  phoneCommand text = step(command, "text", command.argument);
  // Token and app must be copied out of reply before the next ask, which writes into the same
  // object.
  text.token = field(reply, "token");
  // The phone expects the application that it captured.
  if (!text.target) text.target = field(reply, "app");
  if (int status = ask(text, {}, receiver, key, reply, printed)) return status;
  std::printf("%s\n", printed.c_str());
  return reply.count("error") ? refused("text", reply) : exitReplied;
}

int say(const phoneCommand& command, const ipv4Address& receiver, const keyBytes& key) {
  phoneCommand audio = step(command, "audio");
  // Filled in here so that the voice and the audio request agree on the language; the status
  // request is still built from the unchanged command.
  if (!audio.speechLang) audio.speechLang = "en";
  std::vector<std::uint8_t> pcm;
  if (platform::error e = speak(command.argument, speechVoice(*audio.speechLang), pcm)) return fail(exitUsage, e.text);
  message reply;
  std::string printed;
  if (int status = ask(step(command, "status"), {}, receiver, key, reply, printed)) return status;
  if (reply.count("error")) return refused("status", reply);
  if (field(reply, "whisper") != "1")
    return fail(exitRefused, "the receiver has no speech model ready: choose and download one in its window first");
  if (int status = ask(audio, pcm, receiver, key, reply, printed)) return status;
  if (reply.count("error")) return refused("audio", reply);
  std::printf("%s\n", field(reply, "text").c_str());
  return exitReplied;
}

}  // namespace

bool isSequence(const std::string& op) { return op == "dictate" || op == "say"; }

// Every op other than "dictate" runs as say, so isSequence has to be checked first.
int runSequence(const phoneCommand& command, const ipv4Address& receiver, const keyBytes& key) {
  return command.op == "dictate" ? dictate(command, receiver, key) : say(command, receiver, key);
}
