/*
 * Gets the receiver's address and pairing key from the payload argument. An argument with a "|" is
 * parsed directly; any other must name a file, whose QR code is read by zbarimg and then parsed
 * the same way.
 */
#include "tools/phone/payload.h"

#include <filesystem>
#include <vector>

#include "platform/base64.h"
#include "receiver/pairing.h"
#include "tools/phone/program.h"

using platform::error;

namespace {

// Runs zbarimg on `image` and returns what it printed.
error decodeQr(const std::string& image, std::string& text) {
  // The "--" keeps an image name that starts with a dash from being taken as an option.
  programResult decoded = runProgram({"zbarimg", "--quiet", "--raw", "--", image});
  if (decoded.outcome == programOutcome::missing)
    return error::of("zbarimg is not installed (apt-get install zbar-tools), or pass the payload text instead");
  if (decoded.outcome != programOutcome::succeeded) return error::of("no QR code found in " + image);
  text = decoded.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return error::ok();
}

}  // namespace

error parsePayload(const std::string& text, pairing& out) {
  std::size_t bar = text.find('|');
  if (bar == std::string::npos) return error::of("the pairing payload has no \"|\"");
  std::optional<std::vector<std::uint8_t>> key = platform::base64Decode(std::string_view(text).substr(bar + 1));
  // `out` is written only after this check, so a bad key leaves it untouched. The address is not
  // checked here.
  if (!key || key->size() != receiving::pairingKeySize) return error::of("the pairing key is not 32 bytes of base64");
  out.address = text.substr(0, bar);
  out.key = std::move(*key);
  return error::ok();
}

error readPayload(const std::string& argument, pairing& out) {
  // Base64 and file names rarely hold a "|", but a path that does is taken as payload text.
  if (argument.find('|') != std::string::npos) return parsePayload(argument, out);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(argument, ec))
    return error::of("\"" + argument + "\" is neither a pairing payload nor a QR image");
  std::string text;
  if (error e = decodeQr(argument, text)) return e;
  return parsePayload(text, out);
}
