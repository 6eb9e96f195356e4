// The JSON request `message`: the channel's reader against nlohmann/json's parser as the
// reference, the op check that runs before a long request is decoded, and the writer's round
// trip.
#include <string>
#include <string_view>

#include "protocol/json.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/message_oracle.h"

using protocol::message;

namespace {

// The reference takes a zero byte between tokens as the end of its input and ignores what
// follows; the channel's reader counts that as text after the message. Everything else must be
// judged alike.
void checkAgainstReference(std::string_view text, bool decoded, const message& ours) {
  message theirs;
  const bool referenceDecoded = oracle::decodeMessage(text, theirs);
  if (decoded) {
    FUZZ_CHECK(referenceDecoded && ours == theirs);
    return;
  }
  if (!referenceDecoded) return;
  const std::size_t zero = text.find('\0');
  FUZZ_CHECK(zero != std::string_view::npos);
  message prefix;
  FUZZ_CHECK(protocol::decodeMessage(text.substr(0, zero), prefix) && prefix == theirs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  message ours;
  const bool decoded = protocol::decodeMessage(text, ours);
  checkAgainstReference(text, decoded, ours);

  FUZZ_CHECK(protocol::messageFieldIs(text, "op", "audio") == (decoded && protocol::field(ours, "op") == "audio"));
  if (!decoded) return 0;
  for (const auto& [name, value] : ours) FUZZ_CHECK(protocol::messageFieldIs(text, name, value));

  std::string written;
  FUZZ_CHECK(protocol::encodeMessage(ours, written));  // a decoded message is always valid UTF-8
  message back;
  FUZZ_CHECK(protocol::decodeMessage(written, back) && back == ours);
  return 0;
}
