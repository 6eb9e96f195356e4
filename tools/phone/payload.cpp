#include "tools/phone/payload.h"

#include <filesystem>
#include <vector>

#include "platform/base64.h"
#include "receiver/pairing.h"
#include "tools/phone/program.h"

namespace {

// Runs zbarimg on `image` and returns what it printed.
platform::error decodeQr(const std::string& image, std::string& text) {
  programResult decoded = runProgram({"zbarimg", "--quiet", "--raw", "--", image});
  if (decoded.outcome == programOutcome::missing)
    return platform::error::of("zbarimg is not installed (apt-get install zbar-tools), or pass the payload text instead");
  if (decoded.outcome != programOutcome::succeeded) return platform::error::of("no QR code found in " + image);
  text = decoded.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return platform::error::ok();
}

}  // namespace

platform::error parsePayload(const std::string& text, pairing& out) {
  std::size_t bar = text.find('|');
  if (bar == std::string::npos) return platform::error::of("the pairing payload has no \"|\"");
  std::optional<std::vector<std::uint8_t>> key = platform::base64Decode(std::string_view(text).substr(bar + 1));
  if (!key || key->size() != receiving::pairingKeySize) return platform::error::of("the pairing key is not 32 bytes of base64");
  out.address = text.substr(0, bar);
  out.key = std::move(*key);
  return platform::error::ok();
}

platform::error readPayload(const std::string& argument, pairing& out) {
  if (argument.find('|') != std::string::npos) return parsePayload(argument, out);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(argument, ec))
    return platform::error::of("\"" + argument + "\" is neither a pairing payload nor a QR image");
  std::string text;
  if (platform::error e = decodeQr(argument, text)) return e;
  return parsePayload(text, out);
}
