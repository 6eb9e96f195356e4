// The host's random source: OpenSSL's RAND_bytes, seeded by the kernel.
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "platform/random.h"

namespace platform {

// RAND_bytes takes an int length, so requests go in pieces of at most 1 MiB: 3,000,000 bytes
// become 1,048,576 twice, then 902,848. Failure aborts, so no caller continues with an unfilled
// buffer.
void secureRandom(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    const int chunk = count > 1u << 20 ? 1 << 20 : static_cast<int>(count);
    if (RAND_bytes(out, chunk) != 1) {
      std::fputs("secure random source failed\n", stderr);
      std::abort();
    }
    out += chunk;
    count -= static_cast<std::size_t>(chunk);
  }
}

std::vector<std::uint8_t> randomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count > 0) secureRandom(bytes.data(), count);
  return bytes;
}

}  // namespace platform
