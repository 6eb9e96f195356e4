// Base64 as the "value" of an "audio" request carries it: a decoded text is the one canonical
// encoding of its bytes, and any bytes survive the round trip.
#include <string_view>

#include "platform/base64.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = platform::base64Decode(text)) {
    FUZZ_CHECK(decoded->size() <= size / 4 * 3);
    FUZZ_CHECK(platform::base64Encode(std::span<const std::uint8_t>(*decoded)) == text);
  }
  const std::string encoded = platform::base64Encode(std::span<const std::uint8_t>(data, size));
  const auto back = platform::base64Decode(encoded);
  FUZZ_CHECK(back && std::equal(back->begin(), back->end(), data, data + size) && back->size() == size);
  return 0;
}
