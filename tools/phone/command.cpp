#include "tools/phone/command.h"

#include <charconv>
#include <map>

#include "platform/base64.h"
#include "protocol/limits.h"

using platform::error;

namespace {

constexpr std::chrono::seconds requestTimeout = protocol::receiverLimits::phoneRequestDeadline;
// Beyond the receiver's own deadline.
constexpr std::chrono::seconds audioTimeout = protocol::receiverLimits::phoneAudioDeadline;

// Ops and whether they take one argument. "dictate" and "say" are sequences of requests.
const std::map<std::string, bool> ops = {
    {"begin", false}, {"status", false}, {"text", true},    {"key", true},
    {"audio", true},  {"raw", true},     {"dictate", true}, {"say", true},
};

// from_chars takes no leading space or sign and stops at the first character that is not a digit,
// so comparing `end` with the end of the text refuses "80x". "70000" parses but fails the range
// check, which must come before the narrowing to 16 bits. `port` keeps its default on failure.
error parsePort(const std::string& text, std::uint16_t& port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    return error::of("--port needs a number from 1 to 65535");
  port = std::uint16_t(value);
  return error::ok();
}

// Same strict parsing as parsePort. Zero is refused, and "90" becomes 90000 ms in `out`.
error parseSeconds(const std::string& text, std::chrono::milliseconds& out) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 3600)
    return error::of("--timeout needs a number of seconds from 1 to 3600");
  out = std::chrono::seconds(value);
  return error::ok();
}

error applyOption(const std::string& name, const std::string& value, phoneCommand& out) {
  if (name == "--host") out.host = value;
  else if (name == "--port") return parsePort(value, out.port);
  else if (name == "--timeout") {
    std::chrono::milliseconds t{};
    if (error e = parseSeconds(value, t)) return e;
    out.timeout = t;
  } else if (name == "--token") out.token = value;
  else if (name == "--target") out.target = value;
  else if (name == "--lang") out.lang = value;
  else if (name == "--speech-lang") out.speechLang = value;
  else return error::of("unknown option " + name);
  return error::ok();
}

error checkPositionals(const std::vector<std::string>& positionals, phoneCommand& out) {
  if (positionals.size() < 2) return error::of("a pairing payload and a command are needed");
  out.payload = positionals[0];
  out.op = positionals[1];
  auto op = ops.find(out.op);
  if (op == ops.end()) return error::of("unknown command " + out.op);
  std::size_t expected = op->second ? 3 : 2;
  if (positionals.size() != expected)
    return error::of(out.op + (op->second ? " takes one argument" : " takes no argument"));
  if (op->second) out.argument = positionals[2];
  bool fields = out.token || out.target || out.lang || out.speechLang;
  if (out.op == "raw" && fields) return error::of("raw sends its JSON as given and takes no request options");
  if ((out.op == "dictate" || out.op == "say") && out.token)
    return error::of(out.op + " takes no --token: it asks for its own");
  return error::ok();
}

}  // namespace

std::string phoneUsage() {
  return "usage: tallowick-phone PAYLOAD|QR-IMAGE [options] COMMAND [ARGUMENT]\n"
         "  PAYLOAD      the pairing code text \"address|base64 key\", or an image of the code\n"
         "commands:\n"
         "  begin                  capture the focused input field\n"
         "  text VALUE             type VALUE (with --token and --target)\n"
         "  key SHORTCUT           press a shortcut\n"
         "  status                 what the receiver offers\n"
         "  audio FILE             transcribe a 16 kHz mono 16-bit WAV or raw PCM (*.pcm, *.raw)\n"
         "  dictate VALUE          begin, then text VALUE with its token (and --target the app begin named)\n"
         "  say VALUE              speak VALUE with espeak-ng, send it as audio, print the transcript\n"
         "                         (--speech-lang zh speaks Mandarin; default en)\n"
         "  raw JSON               send JSON as it is\n"
         "options:\n"
         "  --host ADDRESS         connect here instead of the payload's address\n"
         "  --port PORT            default " +
         std::to_string(protocol::receiverPort) +
         "\n"
         "  --token T  --target APP  --lang TAG  --speech-lang LANG\n"
         "  --timeout SECONDS      for the whole exchange (default " +
         std::to_string(requestTimeout.count()) + ", audio " + std::to_string(audioTimeout.count()) +
         ")\n"
         "  --                     ends the options (for a VALUE that starts with \"--\")\n"
         "prints the reply as JSON (dictate: both replies); exit status 1 when the connection ends\n"
         "without a reply, 2 for a command line or input that cannot be sent, and for dictate and say\n"
         "3 when the receiver refuses (its error on standard error)\n";
}

// Options and positionals may be mixed in any order. `out` may be partly filled when an error is
// returned.
error parseCommand(const std::vector<std::string>& args, phoneCommand& out) {
  std::vector<std::string> positionals;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the first "--" is dropped; a second one is an ordinary positional.
    if (!optionsEnded && a == "--") {
      optionsEnded = true;  // what follows is taken as it is, even when it starts with "--"
    } else if (!optionsEnded && a.size() > 2 && a.compare(0, 2, "--") == 0) {
      // The next argument is the value whatever it looks like, so `--token --lang` sets the token
      // to "--lang". The ++i steps over it, which keeps it out of the positionals.
      if (i + 1 >= args.size()) return error::of(a + " needs a value");
      if (error e = applyOption(a, args[++i], out)) return e;
    } else {
      positionals.push_back(a);
    }
  }
  return checkPositionals(positionals, out);
}

// Optional fields are left out when unset, not sent empty. The op is copied as it stands.
protocol::message buildRequest(const phoneCommand& command, const std::vector<std::uint8_t>& pcm) {
  protocol::message request{{"op", command.op}};
  if (command.op == "text" || command.op == "key") request["value"] = command.argument;
  // Message values are text, so the samples travel as base64, four characters for every three
  // bytes.
  if (command.op == "audio") request["value"] = platform::base64Encode(std::span<const std::uint8_t>(pcm));
  if (command.token) request["token"] = *command.token;
  if (command.target) request["target"] = *command.target;
  if (command.lang) request["lang"] = *command.lang;
  if (command.speechLang) request["speechLang"] = *command.speechLang;
  return request;
}

// An explicit --timeout wins over both defaults, even when it is shorter.
std::chrono::milliseconds exchangeTimeout(const phoneCommand& command) {
  if (command.timeout) return *command.timeout;
  return command.op == "audio" ? audioTimeout : requestTimeout;
}
